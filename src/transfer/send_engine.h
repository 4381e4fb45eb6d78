#pragma once
#include <QByteArray>

struct TransferContext;

// The send side: Send, Reset and the line-by-line output of the editor's program.
void begin_send(TransferContext& ctx);
// The rest of begin_send, once the send's start script has ended.
void send_after_start_script(TransferContext& ctx);
void reset_transfer(TransferContext& ctx);
void punch(TransferContext& ctx);
// One line through the output filter and onto the wire: 0 handled, 1 cancelled while waiting.
int punch_line_main(TransferContext& ctx, const QByteArray& line);
void finished_sending(TransferContext& ctx);
// After a send: waits, letting events run, until every byte written has left the
// driver. False when a Reset came or the line closed first, or the port is shut.
bool wait_until_sent(TransferContext& ctx);
// The after-string with its <n> escapes turned into bytes.
QByteArray expand_after_string(const QByteArray& text);
int caret_line(const TransferContext& ctx);
// Copies line n into `text`; leaves it untouched when n is beyond the last line.
void get_editor_line(const TransferContext& ctx, int n, QByteArray& text);
// CTS changed on the port.
void on_port_cts_change(TransferContext& ctx);
