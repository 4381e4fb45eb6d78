#pragma once
#include "app/app_context.h"
#include "app/headless_host.h"

#include <QStringList>
#include <memory>

class QSocketNotifier;
#include <optional>

// Options every transfer command takes.
struct SessionOptions {
    QString data_folder; // empty: the application's own data folder
    QString format;      // empty: "LastMachine"
    bool port_when_used = false; // the port opens when first used, not with the format
};

// Takes --data-folder DIR and --format NAME out of args; throws on a missing value.
SessionOptions take_session_options(QStringList& args);
// The value after `flag`, removed from args along with it; nullopt when absent.
std::optional<QString> take_option(QStringList& args, const QString& flag);
bool take_flag(QStringList& args, const QString& flag);

// Runs the application's event loop until `finished` holds, asking it every check_ms
// (the flags a signal handler sets have no event of their own). At least one pass.
void run_event_loop_until(int check_ms, const std::function<bool()>& finished);
// Runs the application's event loop for ms milliseconds: what is on its way arrives.
void run_event_loop_for(int ms);

// The application without a window: the same context, settings and engines, with a
// headless host that prints status texts and messages on stderr.
class CliSession {
public:
    explicit CliSession(const SessionOptions& options);
    ~CliSession();

    AppContext& ctx() { return *ctx_; }
    HeadlessHost& host() { return host_; }

    // Ctrl-C presses Reset, which also stops a running script, from the event loop.
    void reset_on_interrupt();
    // Called about every 50 ms while run_until or wait_for_outcome waits (progress).
    std::function<void()> on_tick;
    // Ctrl-C was pressed since reset_on_interrupt().
    bool interrupted() const { return interrupted_; }
    // Runs the event loop until done() holds.
    void run_until(const std::function<bool()>& done);
    // Runs the event loop until the transfer controller reports how the transfer
    // ended (at once when it already has).
    TransferOutcome wait_for_outcome();

private:
    HeadlessHost host_;
    std::unique_ptr<AppContext> ctx_;
    std::optional<TransferOutcome> outcome_;
    bool interrupted_ = false;
    // Ctrl-C wakes the event loop through a pipe the signal handler writes to.
    std::unique_ptr<QSocketNotifier> interrupt_notifier_;
    int interrupt_pipe_[2] = {-1, -1};
    void take_interrupt();
    void tick();
};
