#include "cli/cli_save.h"
#include "cli/cli_session.h"
#include "cli/commands.h"

#include "base/error_report.h"
#include "files/regular_file.h"
#include "script/script_engine.h"
#include "script/script_file_ops.h"
#include "script/script_hooks.h"

#include <QFile>
#include <cstdio>

namespace {

void print_script_help(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: velmora-cli script [--data-folder DIR] [--format NAME] SCRIPT [PROGRAM] [--out FILE]\n\n"
                 "Loads PROGRAM (if given) into the editor with the caret on line 1, runs the Lua\n"
                 "script SCRIPT once with the whole function library, then writes the editor's\n"
                 "lines to FILE (CR LF, as programs are saved: in the encoding PROGRAM was read in)\n"
                 "or to stdout (LF, UTF-8). Status texts,\n"
                 "Note and message boxes go to stderr; a box takes its first button. Transfer\n"
                 "functions use the format's port. Exits non-zero with the error when the\n"
                 "script fails, and without writing the program when Ctrl-C stops it.\n");
}

QByteArray stdout_text(const ProgramDocument& doc)
{
    QByteArray out;
    for (int n = 1; n <= doc.line_count(); ++n) {
        const std::string_view line = doc.line_utf8(n);
        out.append(line.data(), static_cast<qsizetype>(line.size()));
        out.append('\n');
    }
    return out;
}

} // namespace

int run_script(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help")) || take_flag(args, QStringLiteral("-h"))) {
        print_script_help(stdout);
        return 0;
    }
    SessionOptions options;
    std::optional<QString> out_path;
    try {
        options = take_session_options(args);
        // A script that only edits the program must not wait on a machine's port.
        options.port_when_used = true;
        out_path = take_option(args, QStringLiteral("--out"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-cli script: %s\n", e.what());
        return 2;
    }
    if (args.isEmpty() || args.size() > 2) {
        print_script_help(stderr);
        return 2;
    }
    const QString script_path = args.at(0);

    CliSession session(options);
    AppContext& ctx = session.ctx();
    if (args.size() == 2) {
        QFile program(args.at(1));
        if (const QString refused = open_regular_file(program); !refused.isEmpty()) {
            std::fprintf(stderr, "velmora-cli script: cannot open %s: %s\n", qPrintable(args.at(1)),
                         qPrintable(refused));
            return 2;
        }
        const QByteArray data = program.readAll();
        ctx.document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
        ctx.document.set_caret(1, 0);
        ctx.document.clear_selection();
    }
    session.reset_on_interrupt();

    try {
        ScriptEngine& engine = script_engine(ctx);
        reset_script_globals(ctx);
        engine.load_from_file(script_path);
        // The script runs from the application's event loop until it reports its end.
        std::optional<ScriptRunEnd> end;
        QObject context;
        when_run_ends(engine, engine.start_main(), &context, [&end](const ScriptRunEnd& e) { end = e; });
        session.run_until([&end] { return end.has_value(); });
        if (end && end->kind == ScriptRunEnd::Kind::Failed)
            throw ScriptError(end->error.toStdString());
        if (session.interrupted()) {
            // What the script did to the program is half done: it is not written.
            script_ops::CloseFile(ctx);
            std::fprintf(stderr, "velmora-cli script: stopped by Ctrl-C; the program was not written\n");
            return 1;
        }
        // A send the script started or armed runs to its end, as it would in the window;
        // an armed send stays armed after a Reset (Ctrl-C), so that ends the wait too.
        session.run_until([&] {
            const TransferState& t = ctx.transfer;
            return !t.sending && (!(t.wait_for_xon || t.wait_for_cts) || t.cancel_requested);
        });
        // What the script wrote to a port still connecting goes out once it is connected.
        session.run_until([&] { return !ctx.link.port_opening(); });
        // An output file the script left open is put on disk now, so a failure the
        // system reports only at the sync or the close is not lost with the process.
        script_ops::CloseFile(ctx);
    } catch (...) {
        std::fprintf(stderr, "velmora-cli script: %s\n", qPrintable(describe_exception(std::current_exception())));
        return 1;
    }

    if (out_path)
        return save_program_or_rescue("script", ctx.document, *out_path) ? 0 : 1;
    const QByteArray text = stdout_text(ctx.document);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}
