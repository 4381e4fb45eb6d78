#include "cli/cli_save.h"
#include "cli/cli_session.h"
#include "cli/commands.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace {

// Why a receive did not finish, for the message.
QString why_not_finished(const TransferOutcome& outcome)
{
    if (outcome.kind == TransferOutcome::Kind::Cancelled)
        return QStringLiteral("interrupted (Reset)");
    return outcome.reason.isEmpty() ? QStringLiteral("failed") : outcome.reason;
}

// A Mazatrol receive: the exchange writes the blocks as they come into a temporary file
// beside OUTFILE, which becomes OUTFILE when the control closes the exchange.
int run_mazatrol_receive(CliSession& session, const QString& out_path)
{
    AppContext& ctx = session.ctx();
    if (!ctx.link.port_open()) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(ctx.link.open_failure()));
        return 3;
    }
    session.reset_on_interrupt();
    // The file name the operator would confirm in the save panel, taken as given: no
    // default extension is added to it.
    ctx.panel.default_ext.clear();
    ctx.controller().start_receive();
    ctx.files.answer_save_panel(QFileInfo(out_path).absoluteFilePath());
    if (!ctx.mazatrol_exchange.receive_file.is_open()) {
        std::fprintf(stderr, "velmora-cli receive: cannot write %s\n", qPrintable(out_path));
        return 4;
    }
    const TransferOutcome outcome = session.wait_for_outcome();
    if (outcome.kind == TransferOutcome::Kind::Finished) {
        std::fprintf(stderr, "%lld bytes received into %s\n",
                     static_cast<long long>(QFileInfo(out_path).size()), qPrintable(out_path));
        return 0;
    }
    // The exchange keeps what came in as OUTFILE.partial; OUTFILE is left as it was.
    const QString& kept = ctx.mazatrol_exchange.kept_partial;
    if (kept.isEmpty()) {
        std::fprintf(stderr, "velmora-cli receive: %s; no block was kept, %s is left as it was\n",
                     qPrintable(why_not_finished(outcome)), qPrintable(out_path));
    } else {
        std::fprintf(stderr, "velmora-cli receive: %s; %d blocks (%lld bytes) received are kept in %s, not in %s\n",
                     qPrintable(why_not_finished(outcome)), ctx.mazatrol_exchange.blocks_received,
                     static_cast<long long>(QFileInfo(kept).size()), qPrintable(kept), qPrintable(out_path));
    }
    return 1;
}

} // namespace

int run_receive(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help"))) {
        std::printf("Usage: velmora-cli receive [--data-folder DIR] [--format NAME] OUTFILE\n"
                    "Saves the program received to OUTFILE; an old OUTFILE stays whole until then.\n"
                    "A receive that does not finish (Ctrl-C, a failed line) keeps what came in as\n"
                    "OUTFILE.partial and exits non-zero. When OUTFILE cannot be written the program\n"
                    "goes to a rescue file in the temporary folder, which is named.\n"
                    "With a Mazatrol file type the control's blocks are written as they come.\n");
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
    // The port did not open with the format: trying again for the receive would only
    // make the operator wait twice for the same answer.
    if (!ctx.link.port_open()) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(ctx.link.open_failure()));
        return 3;
    }
    if (is_mazatrol_file_type(ctx.copy.file_type))
        return run_mazatrol_receive(session, out_path);
    session.reset_on_interrupt();
    QElapsedTimer clock;
    clock.start();
    session.on_tick = [&] {
        if (clock.elapsed() >= 1000) {
            clock.restart();
            std::fprintf(stderr, "%d lines received\n", ctx.document.line_count());
        }
    };

    const bool started = ctx.controller().start_receive();
    if (!ctx.link.port_open()) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(ctx.link.open_failure()));
        return 3;
    }
    if (!started) {
        std::fprintf(stderr, "velmora-cli receive: %s\n", qPrintable(session.host().status));
        return 1;
    }
    const TransferOutcome outcome = session.wait_for_outcome();
    const int lines = ctx.document.line_count();
    if (outcome.kind != TransferOutcome::Kind::Finished) {
        // What came in is kept, but never under OUTFILE: a part of a program must not
        // pass for a whole one.
        const QString why = why_not_finished(outcome);
        if (lines == 0) {
            std::fprintf(stderr, "velmora-cli receive: %s; no line came in, %s is left as it was\n", qPrintable(why),
                         qPrintable(out_path));
            return 1;
        }
        const QString partial = out_path + QStringLiteral(".partial");
        if (save_program_or_rescue("receive", ctx.document, partial))
            std::fprintf(stderr, "velmora-cli receive: %s; %d lines received are kept in %s, not in %s\n",
                         qPrintable(why), lines, qPrintable(partial), qPrintable(out_path));
        return 1;
    }
    if (!save_program_or_rescue("receive", ctx.document, out_path))
        return 4;
    std::fprintf(stderr, "%d lines saved to %s\n", lines, qPrintable(out_path));
    return 0;
}
