#pragma once
#include "files/files_context.h"
#include "transfer/line_session.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_outcome.h"
#include "transfer/transfer_state.h"

#include <QByteArray>
#include <functional>
#include <optional>

// What the engines ask of the layers above them (the scripts and the Mazatrol
// exchange). The application wiring fills these in; each may stay empty.
struct TransferHooks {
    // Script hooks: the send event then the output filter is loaded; the receive event
    // then the input filter is loaded; a line through each filter. An event script may
    // wait, so the start hooks call `then` once it has ended (maybe before they
    // return), and never when it failed; the transfer waits in its start meanwhile.
    std::function<void(std::function<void()> then)> send_starting;
    std::function<void(std::function<void()> then)> receive_started;
    // The output filter may step aside: `done` gets the line to send at once or later
    // from the event loop, nullopt when the filter failed (already shown) or was
    // stopped. A failure at once is thrown.
    std::function<void(const QByteArray& line, std::function<void(std::optional<QByteArray>)> done)> output_filter;
    // The same for a received line: `done` gets the line to store; nullopt when the
    // filter failed (already shown), which loses that line only.
    std::function<void(const QByteArray& line, std::function<void(std::optional<QByteArray>)> done)> input_filter;

    // The Mazatrol exchange, for the Mazatrol file types.
    std::function<bool()> prepare_mazatrol_send;   // false: the send does not start
    std::function<void()> mazatrol_send_armed;     // the port is open; the control drives
    std::function<void()> start_mazatrol_receive;
    std::function<void()> mazatrol_reset;
    std::function<bool(char)> mazatrol_take_char;  // false: drop the rest of the read
    std::function<bool()> mazatrol_end_of_message; // false: drop the rest of the read
    std::function<void(const QString& status)> mazatrol_line_closed; // ends the exchange as failed

    // Progress and the end of a transfer, for whoever drives it.
    std::function<void(int line, int lines)> progress;
    std::function<void(const TransferOutcome&)> ended;
};

// The transfer slice: the port with its timers and the state of the transfer, both
// owned by the transfer controller and lent to the engines through this slice.
struct TransferContext : FilesContext {
    TransferContext(Host& host_, TransferState& state, TransferLink& port_link)
        : FilesContext(host_), transfer(state), link(port_link)
    {
    }

    TransferState& transfer; // flags and counters of the running transfer
    TransferLink& link;      // the port, its set-up and the transfer timers
    TransferHooks hooks;     // reports to, and services of, the layers above

    void report_progress(int line, int lines)
    {
        if (hooks.progress)
            hooks.progress(line, lines);
    }
    LineSession& session() { return link.session(); }
    const LineSession& session() const { return link.session(); }

    void report_end(const TransferOutcome& outcome)
    {
        if (link.session().hold_end(outcome))
            return;
        link.session().report_end(outcome);
        if (hooks.ended)
            hooks.ended(outcome);
    }
};
