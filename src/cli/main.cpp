#include "cli/commands.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {
void print_help()
{
    std::printf("Usage: velmora-cli COMMAND [OPTIONS] [ARGS]\n\nCommands:\n");
    for (const CliCommand& c : cli_commands())
        std::printf("  %-16s %s\n", c.name, c.summary);
    std::printf("\nRun velmora-cli COMMAND --help for the options of one command.\n");
}
} // namespace

int main(int argc, char** argv)
{
    // Qt's own event dispatcher instead of GLib's: a paced send wakes the thread
    // thousands of times a second, and each wake-up through GLib's main loop costs
    // more. The command line needs nothing of GLib (the window keeps it for the
    // desktop's input methods and themes). The application picks its dispatcher as it
    // is made; programs this one starts (a script's ExecuteFile) choose their own.
    const bool dispatcher_chosen = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!dispatcher_chosen)
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (!dispatcher_chosen)
        qunsetenv("QT_NO_GLIB");
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty() || args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h")) {
        print_help();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const CliCommand& c : cli_commands()) {
        if (name == QLatin1String(c.name)) {
            try {
                return c.run(args);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "velmora-cli %s: %s\n", c.name, e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "velmora-cli: unknown command '%s'\n\n", qPrintable(name));
    print_help();
    return 2;
}
