#pragma once
#include <QStringList>
#include <functional>
#include <vector>

// One subcommand of velmora-cli: its name, a one-line summary and its entry.
// The entry gets the arguments after the subcommand name and returns the exit code.
struct CliCommand {
    const char* name;
    const char* summary;
    std::function<int(const QStringList& args)> run;
};

// Every subcommand, in the order --help lists them.
const std::vector<CliCommand>& cli_commands();

int run_ports(const QStringList& args);
int run_send(const QStringList& args);
int run_receive(const QStringList& args);
int run_machine(const QStringList& args);
int run_mazatrol_info(const QStringList& args);
int run_eval(const QStringList& args);
int run_script(const QStringList& args);
int run_plot(const QStringList& args);
int run_restart(const QStringList& args);
