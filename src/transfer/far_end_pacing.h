#pragma once
#include "transfer/wire_pacer.h"

#include <QtGlobal>
#include <optional>

class SerialPort;

// How far a send may run ahead of the line where the port's far end, a device server,
// holds its line on the machine's stops itself (SerialPort::far_end_holds_flow).
//
// Paced to the line, a send wakes every few bytes. A server that holds its line within
// a character of the machine's XOFF (or CTS) keeps the machine safe however much it
// holds, so the send may hand it the program in large pieces instead: at most a
// quarter second of the line ahead of it (16 bytes to 4 KB), half of that a piece, so
// the server still has the other half for its line while the next wake-up comes. A few
// wake-ups a second instead of thousands. The bound is what the server may still have
// for the machine after Reset should it not honour the purge, and what a server must
// keep to be fed without a gap; one that keeps less reads more slowly, which the send
// sees as bytes the server has not read, and waits for.
//
// The machine's stops hold the server's line, and the model of it with them: what the
// send was ahead when the machine said stop is still ahead when it lets go.
//
// A server that confirmed XON/XOFF but keeps the machine's XON and XOFF to itself (its
// serial driver takes them) leaves the send blind to the stops. Such a send is paced to
// the line as on a serial port, and what the server has not read is kept within 20 ms
// of the line, or three network round trips where those take longer: where nothing
// below the server paces the bytes (a pseudo-terminal), all it holds meets the machine
// at once when it says XON.
class FarEndPacing {
public:
    static constexpr qint64 kHeldAheadNs = 250'000'000;
    static constexpr qsizetype kMinHeldAheadBytes = 16;
    static constexpr qsizetype kMaxHeldAheadBytes = 4096;
    static constexpr qint64 kBlindUnreadNs = 20'000'000;
    static constexpr qsizetype kMinBlindUnreadBytes = 16;
    // How often a send held back by what the far end has not read looks again: where
    // it holds the flow visibly, and where it does not (the send is paced, a look soon
    // after the answer keeps the line fed).
    static constexpr qint64 kLookNs = 10'000'000;
    static constexpr qint64 kBlindLookNs = 2'000'000;

    // The bound ahead of the line for a far end that holds the flow.
    static qsizetype held_ahead_bytes(qint64 byte_ns);
    // The bound on what a far end that holds on unseen stops may have unread.
    static qsizetype blind_unread_bytes(qint64 byte_ns);

    struct Room {
        qsizetype bytes = 0; // may go now
        qint64 wait_ns = 0;  // when none may: how long until it looks again
    };
    // What may go now, the machine letting the send go; nullopt where the far end holds
    // nothing the send must mind, which is then paced to the line as usual.
    std::optional<Room> room(const SerialPort& port, WirePacer& pacer, qint64 now_ns, qint64 byte_ns);
    // The machine holds the send (XOFF, CTS low), from its first word on.
    void machine_holds(const WirePacer& pacer, qint64 now_ns, qint64 byte_ns);
    // The send ended: nothing carries over to the next.
    void forget() { *this = FarEndPacing{}; }

private:
    bool filling_ = false; // a piece is being written, line after line
    bool held_ = false;
    qsizetype ahead_at_hold_ = 0; // bytes the model was ahead when the machine said stop
};
