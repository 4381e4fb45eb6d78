#pragma once
#include <QtGlobal>
#include <algorithm>

// Keeps a send from running ahead of the line. Between the program and the machine
// there may be buffers the driver does not count: a USB adapter's transmit FIFO, a
// pseudo-terminal, a network and a device server. The pacer models the wire as a
// queue that empties at the line's rate and lets a byte go only while that queue
// holds fewer than kMaxAheadBytes, so no hidden buffer can hold more than that beyond
// what the line could have carried since the send last paused.
//
// The modelled line runs kRateMargin slower than the nominal rate. A real line can be
// off its nominal rate by a percent or so; pacing at nominal speed would let that
// error pile up in the hidden buffer over a long send, while pacing a little slow
// lets it drain. 1.5 % covers the clock error of any UART that still frames reliably
// against the machine (receivers give up at about 2 to 3 % in total), and stays
// inside the 2 % the send may add to the wire time at full speed.
//
// Only time empties the model. An empty driver queue says nothing about a chip's
// FIFO or a server's buffer, so the pacer never takes it as a reason to start over.
class WirePacer {
public:
    static constexpr qsizetype kMaxAheadBytes = 4;
    static constexpr double kRateMargin = 0.015;

    // How long to wait, from `now_ns`, before `count` more bytes may be written at a
    // nominal `byte_ns` per byte; 0 when they may go now.
    qint64 wait_ns(qint64 now_ns, qint64 byte_ns, qsizetype count = 1) const
    {
        const qint64 paced = paced_byte_ns(byte_ns);
        const qint64 ahead = line_free_at_ - now_ns;
        const qint64 allowed = (kMaxAheadBytes - std::clamp<qsizetype>(count, 1, kMaxAheadBytes)) * paced;
        return ahead > allowed ? ahead - allowed : 0;
    }

    // How many bytes may be written at `now_ns`.
    qsizetype room(qint64 now_ns, qint64 byte_ns) const
    {
        return std::max<qint64>(0, kMaxAheadBytes - ahead_bytes(now_ns, byte_ns));
    }

    // `count` bytes were written at `now_ns`. A line that stood idle since its last
    // byte starts again from now: the pause it had is gone.
    void wrote(qint64 now_ns, qint64 byte_ns, qsizetype count = 1)
    {
        line_free_at_ = std::max(line_free_at_, now_ns) + count * paced_byte_ns(byte_ns);
    }

    // Bytes the model still holds at `now_ns`, rounded up.
    qint64 ahead_bytes(qint64 now_ns, qint64 byte_ns) const
    {
        const qint64 paced = paced_byte_ns(byte_ns);
        const qint64 ahead = line_free_at_ - now_ns;
        return ahead <= 0 || paced <= 0 ? 0 : (ahead + paced - 1) / paced;
    }

    // Forget what was written (a new port, a purge).
    void clear() { line_free_at_ = 0; }

    static qint64 paced_byte_ns(qint64 byte_ns)
    {
        return byte_ns + static_cast<qint64>(static_cast<double>(byte_ns) * kRateMargin);
    }

private:
    qint64 line_free_at_ = 0; // when the modelled line has carried every byte written
};
