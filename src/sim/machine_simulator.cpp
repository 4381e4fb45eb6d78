/*
 * Plays the control's side of a serial link. Bytes read from the port go into received_ and into a
 * buffer level that drain() lowers in real time. The control stops the sender with XOFF or a
 * dropped RTS at the high-water mark and lets it go on with XON or a raised RTS at the low-water
 * mark. Punching writes a prepared stream in chunks from a 1 ms timer, which the PC's DC3 pauses
 * and its DC1 resumes.
 */
#include "sim/machine_simulator.h"
#include "transfer/serial_port.h"

namespace {
constexpr char kDC1 = 0x11;
constexpr char kDC2 = 0x12;
constexpr char kDC3 = 0x13;
constexpr char kDC4 = 0x14;
} // namespace

// The clock starts here, so the first drain measures from construction. The drain timer runs only
// when drain_cps is positive. With hardware flow, RTS is raised at once so the PC may send.
MachineSimulator::MachineSimulator(SerialPort& port, MachineConfig config) : port_(port), config_(config)
{
    clock_.start();
    connect(&port_, &SerialPort::rx_chars, this, &MachineSimulator::on_rx);
    drain_timer_.setInterval(1);
    drain_timer_.setTimerType(Qt::PreciseTimer);
    connect(&drain_timer_, &QTimer::timeout, this, &MachineSimulator::drain);
    if (config_.drain_cps > 0)
        drain_timer_.start();
    punch_timer_.setInterval(1);
    connect(&punch_timer_, &QTimer::timeout, this, &MachineSimulator::punch_some);
    if (config_.hardware)
        port_.set_rts(true);
}

MachineSimulator::~MachineSimulator() = default;

// Draining first brings the level up to date before new bytes are counted. DC3 and DC1 from the PC
// pause and resume the punch and are not stored. Every other byte is stored, raises the level by
// one or counts as overrun at buffer_size, and counts after an XOFF only once that XOFF has had
// time to reach the PC.
void MachineSimulator::on_rx(qint64)
{
    const QByteArray bytes = port_.read_all();
    drain();
    const qint64 now = now_ns();
    for (const char b : bytes) {
        if (b == kDC3) {
            paused_ = true;
            continue;
        }
        if (b == kDC1) {
            paused_ = false;
            if (!punch_done())
                punch_timer_.start();
            continue;
        }
        received_.append(b);
        if (holding_ && now >= hold_reaches_pc_ns_) {
            ++after_xoff_;
            max_after_xoff_ = std::max(max_after_xoff_, after_xoff_);
        }
        if (config_.drain_cps > 0) {
            if (level_ >= config_.buffer_size)
                ++overrun_;
            else
                level_ += 1;
        }
        if (!holding_ && config_.drain_cps > 0 && level_ >= config_.high_water) {
            holding_ = true;
            after_xoff_ = 0;
            ++xoff_count_;
            // Our stop reaches the PC once its own byte has crossed the wire.
            const qint64 wire = config_.baud > 0 ? 10'000'000'000LL / config_.baud : 0;
            hold_reaches_pc_ns_ = now + wire;
            if (config_.hardware)
                port_.set_rts(false);
            else
                port_.write(&kDC3, 1);
        }
    }
}

// Takes elapsed time times drain_cps off the level, never going below zero: 5 ms at 2000 cps
// removes 10 characters. The timestamp is updated even when drain_cps is 0.
void MachineSimulator::drain()
{
    const qint64 now = now_ns();
    const double elapsed_s = static_cast<double>(now - last_drain_ns_) / 1e9;
    last_drain_ns_ = now;
    if (config_.drain_cps <= 0)
        return;
    level_ = std::max(0.0, level_ - elapsed_s * config_.drain_cps);
    if (holding_ && level_ <= config_.low_water) {
        holding_ = false;
        if (config_.hardware)
            port_.set_rts(true);
        else
            port_.write(&kDC1, 1);
    }
}

// With hardware flow the start signal is RTS dropped and raised again, a rise the PC sees on its
// CTS.
void MachineSimulator::send_start_signal()
{
    if (config_.hardware) {
        port_.set_rts(false);
        port_.set_rts(true);
    } else {
        port_.write(&kDC1, 1);
    }
}

// Lines {"O1","G0"} with dc2_first and crlf give DC2 O1 CR LF G0 CR LF.
QByteArray MachineSimulator::punch_stream(const QList<QByteArray>& lines, const PunchOptions& options)
{
    QByteArray stream;
    if (options.dc2_first)
        stream.append(kDC2);
    for (const QByteArray& line : lines) {
        stream.append(line);
        stream.append(options.crlf ? "\r\n" : "\n");
    }
    if (options.dc4_last)
        stream.append(kDC4);
    return stream;
}

void MachineSimulator::punch_lines(const QList<QByteArray>& lines, const PunchOptions& options)
{
    punch_bytes(punch_stream(lines, options), options.chunk);
}

// A new punch replaces any unfinished one and starts at its first byte; a chunk below 1 is taken
// as 1.
void MachineSimulator::punch_bytes(const QByteArray& stream, int chunk)
{
    punch_ = stream;
    punch_pos_ = 0;
    punch_chunk_ = std::max(1, chunk);
    punch_timer_.start();
}

// Runs on each 1 ms tick. A pause stops the timer, and on_rx restarts it on DC1 while bytes
// remain.
void MachineSimulator::punch_some()
{
    if (paused_ || punch_done()) {
        punch_timer_.stop();
        return;
    }
    // Keep little in flight so the PC's XOFF takes effect quickly.
    if (port_.output_queue() > punch_chunk_)
        return;
    const qsizetype n = std::min<qsizetype>(punch_chunk_, punch_.size() - punch_pos_);
    port_.write(punch_.constData() + punch_pos_, n);
    punch_pos_ += n;
    if (punch_done())
        punch_timer_.stop();
}
