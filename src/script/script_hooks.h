#pragma once
#include <QByteArray>

class AppContext;

// The four points where a machine format's scripts run during a transfer.
// Without a script named in the format each does nothing.
void start_send_hooks(AppContext& ctx);
// The line to send after the output filter (the line itself when no filter runs).
QByteArray run_output_filter(AppContext& ctx, const QByteArray& line);
void start_receive_hooks(AppContext& ctx);
// The line to store after the input filter (the line itself when no filter runs).
QByteArray run_input_filter(AppContext& ctx, const QByteArray& line);
