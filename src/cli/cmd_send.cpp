/*
 * Implements the send subcommand. The file is opened and read before the session is made. With a
 * Mazatrol file type, the path goes to the controller, which answers the control's block requests.
 * Any other type loads the bytes into the session's document and starts a paced send, whose
 * progress reaches SendProgress through the controller's progress signal and is reported on each
 * tick. Once the transfer finishes, the command waits for the controller's all_sent signal and
 * then for the port to drain before exiting 0.
 */
#include "cli/cli_session.h"
#include "transfer/serial_port.h"
#include "cli/commands.h"

#include "base/path_style.h"
#include "files/regular_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace {

// A Mazatrol send: FILE is the program file whose blocks the control asks for.
int run_mazatrol_send(CliSession& session, const QString& path)
{
    AppContext& ctx = session.ctx();
    session.reset_on_interrupt();
    // A start that is refused and a start that leaves no send running are both reported with the
    // host's status text, with exit code 3.
    if (!ctx.controller().start_mazatrol_send(QFileInfo(path).absoluteFilePath()) || !ctx.transfer.sending) {
        std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(session.host().status));
        return 3;
    }
    // The control drives from here; the exchange ends finished, stopped or reset.
    const TransferOutcome outcome = session.wait_for_outcome();
    if (outcome.kind == TransferOutcome::Kind::Finished)
        return 0;
    std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(session.host().status));
    return 1;
}

// Lines and bytes sent so far, as the controller reports the line it is at.
class SendProgress {
public:
    // The clock starts at construction, so the first unforced report comes about a second after
    // the send is set up.
    explicit SendProgress(const AppContext& ctx) : ctx_(ctx) { clock_.start(); }
    // The line is the 1-based line the controller has started, so the lines before it count as
    // done.
    void line_started(int line) { line_ = line; }
    // Every line has gone out: the last one counts as done too.
    void all_sent() { line_ = ctx_.document.line_count() + 1; }
    // Without force, it prints at most once a second. Each newly done line adds its UTF-8 length
    // plus 2 for its line ending, and counted_ keeps any line from being measured twice. For
    // example, line_started(4) on a 10-line document gives 3 done and 30.0%.
    void report(bool force = false)
    {
        if (!force && clock_.elapsed() < 1000)
            return;
        clock_.restart();
        const int total = ctx_.document.line_count();
        const int done = std::clamp(line_ - 1, 0, total);
        while (counted_ < done)
            bytes_ += static_cast<qint64>(ctx_.document.line_utf8(++counted_).size()) + 2;
        // An empty document reports 100% rather than dividing by zero.
        const double percent = total > 0 ? 100.0 * done / total : 100.0;
        std::fprintf(stderr, "%d of %d lines, %lld bytes, %.1f%%\n", done, total, static_cast<long long>(bytes_),
                     percent);
    }

private:
    // This is held by reference, so the context must outlive the SendProgress.
    const AppContext& ctx_;
    QElapsedTimer clock_;
    int line_ = 0;
    // This is how many leading lines bytes_ already includes.
    int counted_ = 0;
    qint64 bytes_ = 0;
};

} // namespace

int run_send(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help"))) {
        std::printf("Usage: velmora-cli send [--data-folder DIR] [--format NAME] FILE\n"
                    "Exits 0 once every byte has left the port's driver; non-zero when the send is\n"
                    "cancelled, the machine's line closes, or the program holds a character the\n"
                    "line's code page cannot carry (nothing is sent then).\n"
                    "With a Mazatrol file type FILE is the Mazatrol program file; the control asks for its blocks.\n");
        return 0;
    }
    const SessionOptions options = take_session_options(args);
    if (args.size() != 1) {
        std::fprintf(stderr, "velmora-cli send: give one program file\n");
        return 2;
    }
    QFile file(args.front());
    if (const QString refused = open_regular_file(file); !refused.isEmpty()) {
        std::fprintf(stderr, "velmora-cli send: cannot open %s: %s\n", qPrintable(args.front()), qPrintable(refused));
        return 2;
    }
    const QByteArray data = file.readAll();

    CliSession session(options);
    AppContext& ctx = session.ctx();
    if (!ctx.link.port_open()) {
        std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(ctx.link.open_failure()));
        return 3;
    }
    if (is_mazatrol_file_type(ctx.copy.file_type))
        return run_mazatrol_send(session, args.front());
    // The bytes are loaded only for a non-Mazatrol send, and only once the port is known to be
    // open.
    ctx.document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    session.reset_on_interrupt();
    SendProgress progress(ctx);
    QObject::connect(&ctx.controller(), &TransferController::progress,
                     [&progress](int line, int) { progress.line_started(line); });
    session.on_tick = [&progress] { progress.report(); };
    const bool started = ctx.controller().start_send();
    // A closed port gives exit 3 only when it has recorded an open failure.
    if (!ctx.link.port_open() && !ctx.link.open_failure().isEmpty()) {
        std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(ctx.link.open_failure()));
        return 3;
    }
    if (!started) {
        std::fprintf(stderr, "velmora-cli send: nothing to send\n");
        return 1;
    }
    const TransferOutcome outcome = session.wait_for_outcome();
    // Only a finished send marks every line done; otherwise the final forced report shows where
    // the send stopped.
    if (outcome.kind == TransferOutcome::Kind::Finished)
        progress.all_sent();
    progress.report(true);
    if (const qint64 ignored = ctx.transfer.ignored_bytes; ignored > 0)
        std::fprintf(stderr, "velmora-cli send: the machine also sent %lld bytes other than XON and XOFF; they were "
                             "ignored\n",
                     static_cast<long long>(ignored));
    // The outcome's own reason is used when it has one, and the host's status otherwise.
    if (outcome.kind != TransferOutcome::Kind::Finished) {
        std::fprintf(stderr, "velmora-cli send: %s\n",
                     qPrintable(outcome.reason.isEmpty() ? session.host().status : outcome.reason));
        return 1;
    }
    // Closing the port at exit would drop what is still queued for the line.
    std::optional<bool> all_sent;
    QObject::connect(&ctx.controller(), &TransferController::all_sent, [&all_sent](bool ok) { all_sent = ok; });
    // The slot is connected before watching starts, so an all_sent emitted during this call is
    // still caught.
    ctx.controller().watch_until_sent();
    session.run_until([&all_sent] { return all_sent.has_value(); });
    if (!*all_sent) {
        std::fprintf(stderr, "velmora-cli send: %s; what was still queued for the line did not go out\n",
                     qPrintable(session.host().status));
        return 1;
    }
    // A device server that has taken the last bytes still has to put them on its line.
    const SerialPort& port = ctx.link.port();
    // The exit code is 0 even when this last wait ends because the port closed or Ctrl-C was
    // pressed; only the all_sent result can fail the command.
    session.run_until([&] { return port.all_sent() || !port.is_open() || session.interrupted(); });
    return 0;
}
