#include "cli/cli_session.h"
#include "cli/commands.h"


#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace {

// A Mazatrol receive: the exchange writes the blocks straight into OUTFILE.
int run_mazatrol_receive(CliSession& session, const QString& out_path)
{
    AppContext& ctx = session.ctx();
    if (!ctx.link.comm_active()) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(ctx.link.port_state_text()));
        return 3;
    }
    session.reset_on_interrupt();
    // The file name the operator would confirm in the save panel, taken as given: no
    // default extension is added to it.
    ctx.panel.default_ext.clear();
    session.host().save_file_answers.push_back(QFileInfo(out_path).absoluteFilePath());
    ctx.controller().start_receive();
    if (!ctx.mazatrol_exchange.receive_file.isOpen()) {
        std::fprintf(stderr, "velmora-cli receive: cannot write %s\n", qPrintable(out_path));
        return 4;
    }
    const TransferOutcome outcome = session.wait_for_outcome();
    if (outcome.kind == TransferOutcome::Kind::Finished) {
        std::fprintf(stderr, "%lld bytes received into %s\n",
                     static_cast<long long>(QFileInfo(out_path).size()), qPrintable(out_path));
        return 0;
    }
    std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(session.host().status));
    return 1;
}

} // namespace

int run_receive(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help"))) {
        std::printf("Usage: velmora-cli receive [--data-folder DIR] [--format NAME] OUTFILE\n"
                    "With a Mazatrol file type the control's blocks are written to OUTFILE as they come.\n");
        return 0;
    }
    const SessionOptions options = take_session_options(args);
    if (args.size() != 1) {
        std::fprintf(stderr, "velmora-cli receive: give one output file\n");
        return 2;
    }
    const QString out_path = args.front();

    CliSession session(options);
    AppContext& ctx = session.ctx();
    if (is_mazatrol_file_type(ctx.copy.file_type))
        return run_mazatrol_receive(session, out_path);
    session.reset_on_interrupt();
    QElapsedTimer clock;
    clock.start();
    auto interrupt_check = session.host().on_pump;
    session.host().on_pump = [&] {
        interrupt_check();
        if (clock.elapsed() >= 1000) {
            clock.restart();
            std::fprintf(stderr, "%d lines received\n", ctx.document.line_count());
        }
    };

    const bool started = ctx.controller().start_receive();
    if (!ctx.link.comm_active()) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(ctx.link.port_state_text()));
        return 3;
    }
    if (!started) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(session.host().status));
        return 1;
    }
    if (session.wait_for_outcome().kind != TransferOutcome::Kind::Finished) {
        std::fprintf(stderr, "velmora-cli receive: cancelled, nothing saved\n");
        return 1;
    }
    QSaveFile out(out_path);
    const QByteArray bytes = ctx.document.save_bytes();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "velmora-cli receive: cannot write %s: %s\n", qPrintable(out_path),
                     qPrintable(out.errorString()));
        return 4;
    }
    std::fprintf(stderr, "%d lines saved to %s\n", ctx.document.line_count(), qPrintable(out_path));
    return 0;
}
