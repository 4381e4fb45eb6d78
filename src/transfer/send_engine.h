#pragma once
#include <QByteArray>

struct TransferContext;

// The send side: Send, Reset and the line-by-line output of the editor's program.
void begin_send(TransferContext& ctx);
// The rest of begin_send, once the send's start script has ended.
void send_after_start_script(TransferContext& ctx);
void reset_transfer(TransferContext& ctx);
// Puts the editor's program on the line (the session runs it; this returns at once).
void punch(TransferContext& ctx);
// Queues one line for the wire, through the output filter unless a script punches it;
// returns the line's ticket (LineSession::line_done tells when it has gone).
quint64 queue_line_to_send(TransferContext& ctx, const QByteArray& line);
void finished_sending(TransferContext& ctx);
// The after-string with its <n> escapes turned into bytes.
QByteArray expand_after_string(const QByteArray& text);
int caret_line(const TransferContext& ctx);
// Copies line n into `text`; leaves it untouched when n is beyond the last line.
void get_editor_line(const TransferContext& ctx, int n, QByteArray& text);
// CTS changed on the port.
void on_port_cts_change(TransferContext& ctx);
