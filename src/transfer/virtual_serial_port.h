#pragma once
#include "transfer/port_event_gate.h"
#include "transfer/serial_port.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class VirtualLink;

// One end of an in-process null-modem cable. Bytes written on one end arrive on the
// other; each end's RTS drives the other's CTS and DTR drives DSR. With a baud rate
// set on the link, a byte takes 10 bits' time on the wire, and an end with CTS
// output flow holds its bytes while the other end's RTS is low.
class VirtualSerialPort : public SerialPort {
    Q_OBJECT
public:
    ~VirtualSerialPort() override;
    void set_device(const QString& device) override { device_ = device; }
    QString device() const override { return device_; }
    void set_monitor_events(unsigned events) override { monitor_ = events; }
    unsigned monitor_events() const { return monitor_; }

    OpenResult open() override;
    void close() override;
    bool is_open() const override { return open_; }
    QString last_error() const override { return last_error_; }

    void set_dtr(bool on) override;
    void set_rts(bool on) override;
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    bool cts() const override;
    bool dsr() const;
    bool cts_hold() const override;

    void write(const char* data, qsizetype size) override;
    qsizetype output_queue() const override;
    QByteArray read_all() override;
    qsizetype bytes_available() const override { return rx_.size(); }
    void purge_read() override { rx_.clear(); }
    void purge_read_write() override;
    // The bytes are on the wire once they have left the queue; nothing more to wait for.
    void drain() override {}

    // Test controls: make the next opens fail with this error text (empty: succeed). The
    // kind of failure follows from the text ("not found", "busy", "Permission denied")
    // unless given.
    void set_open_error(const QString& error);
    void set_open_error(const QString& error, OpenProblem problem);
    // Everything this end has ever put on the wire (for tests that check bytes sent).
    const QByteArray& wire_log() const { return wire_log_; }
    void clear_wire_log() { wire_log_.clear(); }
    void set_keep_wire_log(bool keep) { keep_wire_log_ = keep; }
    // The most bytes this end put on the wire after an XOFF (DC3) had reached it:
    // what was still queued then plus what it wrote before the XON (DC1) came.
    qsizetype max_bytes_after_xoff() const { return max_after_xoff_; }
    // Time the line stood idle between a byte and the next one this end wrote (paced links).
    qint64 idle_ns() const { return idle_ns_; }

protected:
    void settings_applied(const LineSettings& before) override;

private:
    friend class VirtualLink;
    explicit VirtualSerialPort(VirtualLink* link);
    void receive_bytes(const QByteArray& bytes);
    void peer_lines_changed(bool cts_changed);
    void line_cut(const QString& reason);
    void schedule_dispatch();
    void dispatch();

    VirtualLink* link_;
    VirtualSerialPort* peer_ = nullptr;
    QString device_;
    unsigned monitor_ = EventBreak | EventCts | EventLineError | EventRxChar;
    bool open_ = false;
    QString last_error_;
    QString open_error_;
    OpenProblem open_error_problem_ = OpenProblem::None;
    bool dtr_ = false;
    bool rts_ = false;
    QByteArray rx_;
    QByteArray tx_;            // bytes still in the "driver" (paced links only)
    qint64 tx_busy_until_ = 0; // ns: when the byte now on the wire is done
    qint64 line_free_since_ = 0;
    qint64 idle_ns_ = 0;
    QByteArray wire_log_;
    bool keep_wire_log_ = true;
    bool xoff_in_force_ = false;
    qsizetype after_xoff_ = 0;
    qsizetype max_after_xoff_ = 0;
    bool rx_event_pending_ = false;
    bool cts_event_pending_ = false;
    bool dispatch_scheduled_ = false;
    PortEventGate gate_;
};

// The cable: owns both ends and the wire timing.
class VirtualLink : public QObject {
    Q_OBJECT
public:
    // baud 0: bytes arrive at once. Otherwise a byte takes 10 / baud seconds.
    explicit VirtualLink(int baud = 0);
    ~VirtualLink() override;

    VirtualSerialPort& a() { return *a_; }
    VirtualSerialPort& b() { return *b_; }
    void set_baud(int baud) { baud_ = baud; }
    int baud() const { return baud_; }

    // Nanosecond clock; tests may put a simulated one in.
    void set_clock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    qint64 now() const { return clock_(); }
    // Move every byte whose wire time has passed and deliver pending events.
    // Called by the link's own timer; tests with a simulated clock call it directly.
    void service();
    // When the next paced byte is due (ns), or -1 when nothing is in flight.
    qint64 next_due() const;

    // The cable is pulled: each open end closes and, from the event loop, reports the
    // line closed with this reason, as a port whose device went away does.
    void cut(const QString& reason);

    // Hands over the ends (for a context that owns its port); the link must outlive them.
    std::unique_ptr<VirtualSerialPort> take_a();
    std::unique_ptr<VirtualSerialPort> take_b();

private:
    friend class VirtualSerialPort;
    void transmit(VirtualSerialPort& from, const char* data, qsizetype size);
    void pump_direction(VirtualSerialPort& from, qint64 now);
    void arm_timer();
    qint64 byte_time_ns() const { return baud_ > 0 ? 10'000'000'000LL / baud_ : 0; }

    int baud_;
    std::function<qint64()> clock_;
    std::unique_ptr<VirtualSerialPort> a_owned_, b_owned_;
    VirtualSerialPort* a_;
    VirtualSerialPort* b_;
    QTimer timer_;
    qint64 armed_due_ = 0;
};
