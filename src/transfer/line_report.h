#pragma once
#include <QString>

struct TransferContext;

// What a transfer tells the window about its line, through the line's session: the
// window, the command line or a test listens there and shows it.
void report_status(TransferContext& ctx, const QString& text);
// A transfer takes the line: Send, Receive, Save and Clear wait until it is free.
void hold_line(TransferContext& ctx);
// The transfer is over: its end-of-file timer and a pending send request go, the
// editor is unlocked and the line is free again.
void free_line(TransferContext& ctx);
// The transfer's lock on the editor (an open panel's lock is kept apart above).
void set_transfer_lock(TransferContext& ctx, bool locked);
// A receive brought its program: the editor is free and holds unsaved text.
void report_receive_finished(TransferContext& ctx);
