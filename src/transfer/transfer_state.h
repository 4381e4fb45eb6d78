#pragma once
#include <QByteArray>
#include <QString>

// Flags and counters shared by the port set-up, the engines, the Mazatrol exchange,
// the window and the script functions. Only the GUI thread touches it.
struct TransferState {
    bool sending = false;
    bool cancel_requested = false;
    int current_line = 0; // 1-based editor line the send engine is at
    bool first_line = false;
    bool last_line = false;
    bool select_start_request = false;
    bool script_punch = false;
    bool clear_to_send = false;
    bool wait_for_xon = false;
    bool wait_for_cts = false;
    int lines_started = 0;
    bool cts_shown = false;
    bool send_requested = false;
    bool receive_requested = false;
    bool reset_requested = false;
    bool after_send = false;
    bool xoff_sent = false;
    bool percent_seen = false;
    bool rx_status_pending = false;
    QByteArray rx_line;
    bool receiving = false; // a receive has opened the port and not yet finished
    // Why the machine's line closed under the open port; empty while it holds. Cleared
    // when the port opens again.
    QString line_closed;

    // When the send last let the event loop run (steady clock, ns).
    qint64 last_pump_ns = 0;
};
