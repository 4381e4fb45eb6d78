#pragma once
#include <QString>

struct TransferContext;
struct TransferState;

// The port reported that the machine's line went away. Whatever runs ends as a failure
// with the reason on the status line: a send at its next check, an armed send and a
// receive at once, the received lines kept in the editor.
void on_port_line_closed(TransferContext& ctx, const QString& reason);
// "The machine's line closed: <reason>".
QString line_closed_text(const QString& reason);
// What the status line says when a send stops before its end: the line's loss, or
// "Send Cancelled".
QString send_stopped_text(const TransferState& t);
