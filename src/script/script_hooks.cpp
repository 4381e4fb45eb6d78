#include "script/script_hooks.h"

// No script engine yet: every hook passes the transfer through unchanged.
void start_send_hooks(AppContext&) {}

QByteArray run_output_filter(AppContext&, const QByteArray& line)
{
    return line;
}

void start_receive_hooks(AppContext&) {}

QByteArray run_input_filter(AppContext&, const QByteArray& line)
{
    return line;
}
