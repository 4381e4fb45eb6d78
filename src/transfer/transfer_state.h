#pragma once
#include <QByteArray>
#include <QString>

#include "transfer/wire_pacer.h"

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
    // The program's end mark came: a line end right after it closes the mark's own
    // line and adds no empty line.
    bool end_mark_line = false;
    // Bytes the machine sent during the last send that were neither DC1 nor DC3. They
    // never go into the program; the front-ends tell the count once, when it ends.
    qint64 ignored_bytes = 0;
    // A program the machine punches while no Receive runs. It goes into the editor
    // only when that cannot mix it into another program: the editor is empty, or it
    // holds a receive that ended by the quiet time and was not saved (the machine
    // paused longer than the quiet time). Decided at the punch's first text, kept
    // until the punch ends.
    enum class IdlePunch { None, Storing, Refused };
    IdlePunch idle_punch = IdlePunch::None;
    // The last receive ended by the quiet time, not by an end mark.
    bool quiet_end = false;
    // Why the machine's line closed under the open port; empty while it holds. Cleared
    // when the port opens again.
    QString line_closed;

    // When the send last let the event loop run (steady clock, ns).
    qint64 last_pump_ns = 0;
    // What the send has put on the line, so it never runs ahead of the wire.
    WirePacer pacer;
};
