#include "cli/commands.h"

const std::vector<CliCommand>& cli_commands()
{
    static const std::vector<CliCommand> commands = {
        {"ports", "list the serial ports and what the port field calls each", run_ports},
    };
    return commands;
}
