#pragma once
#include "transfer/rfc2217_codec.h"

#include <QtGlobal>
#include <deque>

// What a device server that was asked to hold its line on the machine's flow control
// (RFC 2217 SET-CONTROL) has shown of itself. A server answers a command only once it
// has read everything sent before it, so each answer also tells how much of the
// program's data the server has taken in; the port asks again now and then for that.
//
// Trust is given sparingly, since a send that counts on the server runs far ahead of
// the line: only the answer to the latest request counts, and only while the server
// answers in time. A request left unanswered for kAnswerTimeoutMs (a server that
// answers only once, or stops answering) counts as no confirmation until an answer
// comes after all, so a send never waits on a server that has fallen silent.
class FarEndFlow {
public:
    // How long a server may take to answer before nothing it said counts any more.
    static constexpr int kAnswerTimeoutMs = 500;

    // A new connection: nothing is known.
    void reset() { *this = FarEndFlow{}; }

    // A flow request went out at `now_ns` after all data so far, for the flow control
    // the program wants, `expected` (the value sent may be 0, which asks for it).
    void asked(unsigned char expected, qint64 now_ns);
    // The server answered SET-CONTROL with a flow value at `now_ns`; false when no
    // request was open.
    bool answered(unsigned char value, qint64 now_ns);
    // The quickest answer it gave on this connection, in ns (0: none yet): the network's
    // round trip, without the waits of a server that had stopped reading.
    qint64 round_trip_ns() const { return round_trip_ns_; }
    // The oldest open request has gone unanswered for too long.
    void answers_late() { late_ = !asks_.empty(); }
    bool awaiting_answer() const { return !asks_.empty(); }

    // Data bytes went to the server (as sent, escapes included).
    void sent(qsizetype bytes) { sent_ += static_cast<quint64>(bytes); }
    quint64 sent_total() const { return sent_; }
    // The machine's XON or XOFF came through the server.
    void saw_flow_byte() { flow_byte_seen_ = true; }
    bool flow_byte_seen() const { return flow_byte_seen_; }

    // The server confirmed the flow control it was last asked for, and answers in time.
    bool confirmed() const { return confirmed_ != comport::CONTROL_FLOW_NONE && confirmed_ != 0 && !late_; }
    // It holds its line on the machine's stops, and the program still sees them: with
    // hardware flow CTS comes through its modem-state notices; with XON/XOFF only once
    // the machine's XON or XOFF has come through it, since a server whose serial driver
    // takes them (ser2net does) holds on stops the program never sees.
    bool holds_visibly() const
    {
        return confirmed() && (confirmed_ == comport::CONTROL_FLOW_HARDWARE || flow_byte_seen_);
    }
    // Data sent that a confirmed server has not yet shown to have read.
    qsizetype unread() const { return confirmed() ? static_cast<qsizetype>(sent_ - read_) : 0; }
    // Whether to ask how far it has read, `step` bytes after it last said.
    bool wants_progress(qsizetype step) const { return confirmed() && asks_.empty() && unread() >= step; }

private:
    struct Ask {
        unsigned char expected;
        quint64 sent_before;
        qint64 at_ns;
    };
    std::deque<Ask> asks_; // open requests, oldest first
    unsigned char confirmed_ = 0;
    bool late_ = false;
    bool flow_byte_seen_ = false;
    quint64 sent_ = 0;
    quint64 read_ = 0;
    qint64 round_trip_ns_ = 0;
};
