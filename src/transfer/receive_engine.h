#pragma once
#include <QByteArray>

class AppContext;

// The receive side: Receive and the intake of what the machine sends.
void ReceiveButtonClick(AppContext& ctx);
// Characters arrived on the port.
void Comm1RxChar(AppContext& ctx, int count);
void receive_line_intake(AppContext& ctx, const QByteArray& line);
void finish_receiving(AppContext& ctx);
void start_finish_timer(AppContext& ctx);
void send_xoff(AppContext& ctx);
void EndOfFileTimerTimer(AppContext& ctx);
void FinishedReceivingTimerTimer(AppContext& ctx);

// A read larger than this is throttled with DC3 before and DC1 after.
inline constexpr qsizetype kXoffReadSize = 4096;
// A received line longer than this is stored as several editor lines of this length,
// so input without line ends cannot grow memory without limit.
inline constexpr qsizetype kMaxReceivedLine = 65536;
