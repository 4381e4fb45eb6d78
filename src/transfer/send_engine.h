#pragma once
#include <QByteArray>

class AppContext;

// The send side: Send, Reset and the line-by-line output of the editor's program.
void SendButtonClick(AppContext& ctx);
void ResetButtonClick(AppContext& ctx);
void punch(AppContext& ctx);
// One line through the output filter and onto the wire: 0 handled, 1 cancelled while waiting.
int punch_line_main(AppContext& ctx, const QByteArray& line);
void finished_sending(AppContext& ctx);
// The after-string with its <n> escapes turned into bytes.
QByteArray expand_after_string(const QByteArray& text);
int caret_line(const AppContext& ctx);
// Copies line n into `text`; leaves it untouched when n is beyond the last line.
void get_editor_line(const AppContext& ctx, int n, QByteArray& text);
// CTS changed on the port.
void Comm1CTS(AppContext& ctx);
