/*
 * Implements the restart subcommand, which prints to stdout the program restart_program makes for
 * a restart at one editor line. Exactly one of --line, --block or --tool picks that line, and each
 * is turned into an editor line number first. restart_program then gets the document and a
 * ToolpathBuilder set up from the format's copy settings. The builder is built here only for
 * --tool, which needs the tool changes found along the path.
 */
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/program_input.h"

#include "base/program_document.h"
#include "toolpath/restart_program.h"
#include "toolpath/toolpath_builder.h"

#include <climits>
#include <cstdio>
#include <optional>

namespace {

void print_restart_help(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: velmora-cli restart [--data-folder DIR] [--format NAME] FILE\n"
                 "                           (--line N | --block N | --tool T)\n\n"
                 "Prints the program a restart would send: a start part that sets up the modal\n"
                 "state (from the format's RestartTemplate) and approaches the block's start\n"
                 "point, then FILE from that block on. --line N restarts at editor line N,\n"
                 "--block N at the block numbered N, --tool T at the block after the change to\n"
                 "tool T.\n");
}

// A whole number given to an option; nullopt (after a message) when it is none.
std::optional<long long> whole_number(const char* option, const QString& text)
{
    // QString::toLongLong accepts a sign and fails on anything that is not wholly a base-10
    // integer, including an empty value. Range checks are left to the caller.
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "velmora-cli restart: %s needs a whole number, not \"%s\"\n", option, qPrintable(text));
        return std::nullopt;
    }
    return n;
}

} // namespace

int run_restart(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help")) || take_flag(args, QStringLiteral("-h"))) {
        print_restart_help(stdout);
        return 0;
    }
    SessionOptions options;
    std::optional<QString> line_text, block_text, tool_text;
    try {
        options = take_session_options(args);
        // The session is used only for the format's settings, so, as in plot, the port is left
        // until something uses it.
        options.port_when_used = true;
        line_text = take_option(args, QStringLiteral("--line"));
        block_text = take_option(args, QStringLiteral("--block"));
        tool_text = take_option(args, QStringLiteral("--tool"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-cli restart: %s\n", e.what());
        return 2;
    }
    // Counting the chosen options makes none, or two or more, give the usage error, the same as a
    // wrong number of files.
    const int chosen = (line_text ? 1 : 0) + (block_text ? 1 : 0) + (tool_text ? 1 : 0);
    if (args.size() != 1 || args.front().startsWith(QLatin1String("--")) || chosen != 1) {
        print_restart_help(stderr);
        return 2;
    }
    // The option that was given both names the message and supplies the text. For example, --block
    // abc reports that --block needs a whole number.
    const std::optional<long long> number =
        whole_number(line_text ? "--line" : block_text ? "--block" : "--tool", line_text ? *line_text : block_text ? *block_text : *tool_text);
    if (!number)
        return 2;

    ProgramDocument document;
    if (!load_program_input("restart", args.front(), document))
        return 1;
    CliSession session(options);
    ToolpathBuilder builder(document, toolpath_options(session.ctx().copy));

    long long line = 0;
    if (line_text) {
        line = *number;
        // Lines are 1-based, so a 10-line file accepts 1 to 10.
        if (line < 1 || line > document.line_count()) {
            std::fprintf(stderr, "velmora-cli restart: %s has no line %lld (it has %d)\n", qPrintable(args.front()),
                         line, document.line_count());
            return 1;
        }
    } else if (block_text) {
        // A result of 0 means no block carries that number.
        line = line_of_block_number(document, *number);
        if (line == 0) {
            std::fprintf(stderr, "velmora-cli restart: %s has no block N%lld\n", qPrintable(args.front()), *number);
            return 1;
        }
    } else {
        builder.build_now();
        // Numbers outside 0..INT_MAX are refused before the cast to int, so they cannot wrap into
        // another tool number. A line past the end of the document is refused as well.
        line = *number >= 0 && *number <= INT_MAX ? line_after_tool_change(builder, static_cast<int>(*number)) : 0;
        if (line == 0 || line > document.line_count()) {
            std::fprintf(stderr, "velmora-cli restart: %s has no block after a change to tool %lld\n",
                         qPrintable(args.front()), *number);
            return 1;
        }
    }
    const QStringList program = restart_program(document, builder, static_cast<int>(line));
    // Each line of the restart program is written as UTF-8 ending in LF.
    for (const QString& text : program) {
        const QByteArray utf8 = text.toUtf8();
        std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return 0;
}
