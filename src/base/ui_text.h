#pragma once
#include <QString>

// The fixed English texts of the status line and of composed messages.
// Filled once, before any window exists, and never changed afterwards.
struct UiText {
    QString waiting_for_remote_start;
    QString sending_data;
    QString finished_sending;
    QString send_cancelled;
    QString waiting_for_data;
    QString waiting_to_receive;
    QString receiving_data;
    QString finished_receiving;
    QString nothing_received;
    QString punch_not_stored;
    QString ready;
    QString cannot_initialize;
    QString serial_port_not_found;
    QString line_closed;
    QString file_saved;
    QString no_file_selected;
    QString wrong_machine_type;
};

// The one immutable table; safe to read from anywhere at any time.
const UiText& ui_text();
