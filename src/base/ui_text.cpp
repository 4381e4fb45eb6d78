/*
 * Supplies the fixed English status and message texts as one table that is built on first use and
 * then only read. The table is filled by a helper in an anonymous namespace, and ui_text() hands
 * out a reference to a single function-local static copy of it.
 */
#include "base/ui_text.h"

namespace {
UiText make_table()
{
    UiText t;
    t.waiting_for_remote_start = QStringLiteral("Waiting For Remote Start");
    t.sending_data = QStringLiteral("Sending Data");
    t.finished_sending = QStringLiteral("Finished Sending");
    t.send_cancelled = QStringLiteral("Send Cancelled");
    t.waiting_for_data = QStringLiteral("Waiting For Data");
    t.waiting_to_receive = QStringLiteral("Waiting to Receive");
    t.receiving_data = QStringLiteral("Receiving Data");
    t.finished_receiving = QStringLiteral("Finished Receiving");
    t.nothing_received = QStringLiteral("Nothing received");
    // The two adjacent literals join into one string; the text is long only so that it tells the
    // user how to recover the punched program.
    t.punch_not_stored = QStringLiteral("Not stored: the machine sent a program while another was in the editor. "
                                        "Press Receive, then punch it again");
    t.ready = QStringLiteral("Ready");
    t.cannot_initialize = QStringLiteral("Cannot Initialize");
    t.serial_port_not_found = QStringLiteral("Serial Port Not Found");
    t.line_closed = QStringLiteral("The machine's line closed");
    t.file_saved = QStringLiteral("File Saved");
    t.no_file_selected = QStringLiteral("No File Selected");
    t.wrong_machine_type = QStringLiteral("Wrong Machine Type");
    return t;
}
} // namespace

const UiText& ui_text()
{
    // A function-local static is initialised once, on the first call, even when several threads
    // make that first call; every later call returns the same object.
    static const UiText table = make_table();
    return table;
}
