/*
 * Holds the subcommand table. main searches it by name and prints it in this order for --help. The
 * table is built once, on the first call.
 */
#include "cli/commands.h"

const std::vector<CliCommand>& cli_commands()
{
    // main takes the first entry whose name matches, so a repeated name would shadow any later
    // entry with the same name.
    static const std::vector<CliCommand> commands = {
        {"ports", "list the serial ports and what the port field calls each", run_ports},
        {"send", "send a program file to the machine of a format", run_send},
        {"receive", "receive a program from the machine into a file", run_receive},
        {"machine", "play a CNC control on a new pseudo-terminal", run_machine},
        {"mazatrol-info", "show the header listing of a Mazatrol program file", run_mazatrol_info},
        {"eval", "evaluate arithmetic texts as NC words do: value and status", run_eval},
        {"plot", "print a program's tool-path extents and estimated run time", run_plot},
        {"restart", "print the program that restarts a program at a line, block or tool", run_restart},
        {"script", "run a Lua script on a program, with the script function library", run_script},
    };
    return commands;
}
