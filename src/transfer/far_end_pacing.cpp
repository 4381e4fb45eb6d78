/*
 * Sizes and times the pieces a send hands to a device server that holds its own line on the
 * machine's stops. room() weighs two margins against the bound: the pacer's model of how far the
 * send runs ahead of the line, and what the port still queues or the server has not confirmed
 * reading. machine_holds() notes the model's lead when the machine says stop, and the next room()
 * pushes the model forward by what the stop used up.
 */
#include "transfer/far_end_pacing.h"

#include "transfer/serial_port.h"

#include <algorithm>
#include <utility>

qsizetype FarEndPacing::held_ahead_bytes(qint64 byte_ns)
{
    const qint64 paced = std::max<qint64>(1, WirePacer::paced_byte_ns(byte_ns));
    // With a paced byte of 1 ms, 250 ms gives 250 bytes; the clamp keeps any speed within 16 to
    // 4096.
    return static_cast<qsizetype>(std::clamp<qint64>(kHeldAheadNs / paced, kMinHeldAheadBytes, kMaxHeldAheadBytes));
}

qsizetype FarEndPacing::blind_unread_bytes(qint64 byte_ns)
{
    const qint64 paced = std::max<qint64>(1, WirePacer::paced_byte_ns(byte_ns));
    return static_cast<qsizetype>(std::max<qint64>(kBlindUnreadNs / paced, kMinBlindUnreadBytes));
}

void FarEndPacing::machine_holds(const WirePacer& pacer, qint64 now_ns, qint64 byte_ns)
{
    if (held_)
        return;
    held_ = true;
    filling_ = false;
    ahead_at_hold_ = static_cast<qsizetype>(pacer.ahead_bytes(now_ns, byte_ns));
}

std::optional<FarEndPacing::Room> FarEndPacing::room(const SerialPort& port, WirePacer& pacer, qint64 now_ns,
                                                     qint64 byte_ns)
{
    const bool holds = port.far_end_holds_flow();
    // Clearing held_ here counts each stop once; the model is moved forward only when the far end
    // still holds, so it is again as far ahead as at the stop.
    if (std::exchange(held_, false) && holds) {
        const qsizetype still = static_cast<qsizetype>(pacer.ahead_bytes(now_ns, byte_ns));
        if (ahead_at_hold_ > still)
            pacer.wrote(now_ns, byte_ns, ahead_at_hold_ - still);
    }
    if (!holds) {
        filling_ = false;
        if (port.far_end_behind())
            return Room{0, kBlindLookNs};
        return std::nullopt;
    }
    const qsizetype ahead = held_ahead_bytes(byte_ns);
    const qsizetype piece = std::max<qsizetype>(1, ahead / 2);
    const qsizetype unread = port.output_queue() + port.unconfirmed_bytes();
    const qsizetype modelled = static_cast<qsizetype>(pacer.ahead_bytes(now_ns, byte_ns));
    // The smaller margin wins, so neither the model nor the unread bytes pass the bound.
    const qsizetype room = std::min(ahead - modelled, ahead - unread);
    // Once a piece has begun, line after line goes into it until the bound is reached.
    if (room > 0 && (filling_ || room >= piece)) {
        filling_ = true;
        return Room{room, 0};
    }
    filling_ = false;
    if (unread > ahead - piece)
        return Room{0, kLookNs}; // the server has not read it: its line is held
    // Wait until the model falls to half the bound: with 250 bytes ahead, a 125-byte piece and 200
    // modelled, that is 75 paced bytes.
    return Room{0, (modelled - (ahead - piece)) * WirePacer::paced_byte_ns(byte_ns)};
}
