#pragma once
#include <QByteArray>

struct TransferContext;

// Control bytes of the wire protocol.
inline constexpr char kDC1 = 0x11; // XON, and the start signal of an armed send
inline constexpr char kDC2 = 0x12;
inline constexpr char kDC3 = 0x13; // XOFF
inline constexpr char kDC4 = 0x14;

// The most bytes left in the driver's output queue. Every queued byte still reaches
// the machine after its XOFF, and Fanuc controls alarm past 10.
inline constexpr qsizetype kMaxQueuedBytes = 4;

// Applies the DC1/DC3 the machine has sent (software handshake); returns clear_to_send.
bool check_xon(TransferContext& ctx);
// True when the port does not hold transmission for CTS.
bool check_cts(TransferContext& ctx);
void start_sending(TransferContext& ctx);
void arm_wait_for_signal(TransferContext& ctx);
// A send waits for the machine's start signal: the format asks for it, and it is no
// Mazatrol exchange, where the control drives the send from its first message.
bool waits_for_start_signal(const TransferContext& ctx);

// What the received-characters handler does with a DC1 or DC3 it reads. With the
// hardware handshake the byte means nothing: CTS paces the send.
void apply_flow_byte(TransferContext& ctx, char byte);

// The wire time of one byte at the port's settings, in nanoseconds.
qint64 byte_time_ns(TransferContext& ctx);
