#pragma once
#include <QByteArray>

struct TransferContext;

// The receive side: Receive and the intake of what the machine sends. Receive
// replaces the editor's text without asking: whoever presses it asks about unsaved
// text first.
void begin_receive(TransferContext& ctx);
// The rest of begin_receive, once the receive's start script has ended.
void receive_after_start_script(TransferContext& ctx);
// Characters arrived on the port.
void on_port_bytes(TransferContext& ctx, int count);
// A whole received line: through the input filter, then into the editor. The filter
// may step aside; lines that come meanwhile wait their turn (LineSession).
void receive_line_intake(TransferContext& ctx, const QByteArray& line);
// Stores a received line that has been through the input filter.
void store_filtered_line(TransferContext& ctx, QByteArray text);
void finish_receiving(TransferContext& ctx);
void start_finish_timer(TransferContext& ctx);
void send_xoff(TransferContext& ctx);
void end_of_file_timeout(TransferContext& ctx);
void receive_end_timeout(TransferContext& ctx);

// A read larger than this is throttled with DC3 before and DC1 after.
inline constexpr qsizetype kXoffReadSize = 4096;
// A received line longer than this is stored as several editor lines of this length,
// so input without line ends cannot grow memory without limit.
inline constexpr qsizetype kMaxReceivedLine = 65536;
