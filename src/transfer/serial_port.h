#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <utility>

// Flow-control settings of a port, as the handshake choices set them.
enum class DtrControl { Disable, Enable, Handshake };
enum class RtsControl { Disable, Enable, Handshake, Toggle };

struct FlowSettings {
    bool cts_out_flow = false;
    bool dsr_out_flow = false;
    DtrControl dtr_control = DtrControl::Enable;
    RtsControl rts_control = RtsControl::Enable;
    bool xon_xoff_out = false;
    bool xon_xoff_in = false;
    bool dsr_sensitivity = false;
    bool tx_continue_on_xoff = false;
    // The machine paces the send with XON/XOFF, which the program reads itself. A far
    // end that can also hold its line on them (a device server) is asked to; a local
    // driver never is, since it would take the machine's XON/XOFF from the program.
    bool far_end_xon_xoff = false;
    bool operator==(const FlowSettings&) const = default;
};

// Port events a port watches; a bit set.
enum PortEvent : unsigned {
    EventBreak = 1u << 0,
    EventCts = 1u << 1,
    EventLineError = 1u << 2,
    EventRxChar = 1u << 3,
    EventRxFlag = 1u << 4, // the event character
};

enum class Parity { None, Even, Odd };

// A line's whole configuration. A port takes it in one call, as a serial library
// applies a whole termios set, so it never runs with half of an old setting.
struct LineSettings {
    int baud = 9600;
    int data_bits = 8;
    Parity parity = Parity::None;
    int stop_bits = 1;
    FlowSettings flow;
    bool operator==(const LineSettings&) const = default;
};

// Why a port would not open.
enum class OpenProblem {
    None,
    NotFound,        // no such device
    Busy,            // another program has it
    NoPermission,    // this user may not read and write it
    NotSerialDevice, // it exists but is no serial line (a plain file, /dev/null)
    Other,
};

// How an open() ended: whether the port opened (or started to), and if not, why.
struct OpenResult {
    OpenProblem problem = OpenProblem::None;
    QString error; // the system's words, for the operator
    bool ok() const { return problem == OpenProblem::None; }
    explicit operator bool() const { return ok(); }
    static OpenResult failed(OpenProblem problem, const QString& error) { return {problem, error}; }
};

// How an opening that goes on after open() returned ends, for any number of listeners.
// Each is emitted once per such opening, from the event loop, never from inside open().
class PortOpenSignals : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // The port is ready; what was written meanwhile is on its way, in order.
    void ready();
    // The port did not open and is closed again; last_error() holds the same reason, and
    // what was written meanwhile is dropped.
    void failed(const QString& reason);
};

// One serial port. Its events are signals, delivered on the GUI thread one at a time:
// a listener that pumps the event loop does not receive a second port event until it
// returns. Any number of listeners may connect.
class SerialPort : public QObject {
    Q_OBJECT
public:
    ~SerialPort() override = default;

    // Device path ("/dev/ttyS0") or a backend-specific name.
    virtual void set_device(const QString& device) = 0;
    virtual QString device() const = 0;
    // Takes the whole configuration; an open port runs with it at once, a closed one
    // from its next open().
    void apply(const LineSettings& settings)
    {
        const LineSettings before = std::exchange(settings_, settings);
        settings_applied(before);
    }
    const LineSettings& settings() const { return settings_; }
    int baud_rate() const { return settings_.baud; }
    virtual void set_monitor_events(unsigned events) = 0;

    // Throws nothing; says why when the port cannot be opened. A port that must first
    // reach a far end (a device server) succeeds once it has started to, with opening()
    // true; open_signals then tell how that ends. Bytes written meanwhile are held and
    // go out, in order, once the port is ready.
    virtual OpenResult open() = 0;
    virtual void close() = 0;
    // True from a successful open() on, also while it is still opening.
    virtual bool is_open() const = 0;
    // Open, but not ready yet: open_signals will tell ready() or failed().
    virtual bool opening() const { return false; }
    // Why the line last failed (an open, a write, a far end that went away).
    virtual QString last_error() const = 0;

    virtual void set_dtr(bool on) = 0;
    virtual void set_rts(bool on) = 0;
    // The CTS input line.
    virtual bool cts() const = 0;
    // Transmission is held because CTS is low (only with CTS output flow on).
    virtual bool cts_hold() const = 0;

    virtual void write(const char* data, qsizetype size) = 0;
    // Bytes written but not yet on the wire.
    virtual qsizetype output_queue() const = 0;
    // Bytes handed on beyond output_queue() whose arrival is not yet confirmed: those a
    // network connection's far end has not acknowledged. A serial device has none.
    virtual qsizetype unconfirmed_bytes() const { return 0; }
    // True while the far end holds the output itself whenever the machine says stop,
    // and the machine's stops still reach the program (a device server that confirmed
    // the flow control it was asked for): a send may then run further ahead of the line.
    virtual bool far_end_holds_flow() const { return false; }
    // Bytes handed to a far end that confirmed it holds the flow which it has not yet
    // shown to have read; 0 for any other port.
    virtual qsizetype far_end_unread() const { return 0; }
    // A far end that holds on the machine's stops without the program seeing them has
    // fallen so far behind with reading that the send must wait for it.
    virtual bool far_end_behind() const { return false; }
    // Everything that has arrived; empty when nothing has.
    virtual QByteArray read_all() = 0;
    virtual qsizetype bytes_available() const = 0;
    virtual void purge_read() = 0;
    virtual void purge_read_write() = 0;

    // Waits until every byte written has left the driver (tcdrain). Call it only once
    // output_queue() is empty: with the line held, it would block. A network port
    // returns at once; ms_until_sent() tells instead when its bytes are gone.
    virtual void drain() = 0;
    // How long until every byte written has left the port, in ms: -1 while that cannot be
    // told yet (bytes wait in the driver, or the far end has not acknowledged them), then
    // a wait that only the line's pace explains, then 0. Never blocks: poll it from a
    // timer until it is 0, waiting the time it names when that is positive.
    virtual int ms_until_sent() const { return output_queue() > 0 || unconfirmed_bytes() > 0 ? -1 : 0; }
    bool all_sent() const { return ms_until_sent() == 0; }

    // How an open() that returned while opening() ends.
    PortOpenSignals open_signals;

Q_SIGNALS:
    // Characters arrived; the count is the one known at delivery.
    void rx_chars(qsizetype count);
    void cts_changed();
    // The line went away under the open port (device unplugged, hang-up, cable pulled):
    // the port has closed itself, and the text says why. Delivered from the event loop
    // even while a port event listener runs, since that listener may be the one waiting.
    void line_closed(const QString& reason);

protected:
    // The settings changed from `before` to settings(); an open port puts them to work.
    virtual void settings_applied(const LineSettings& before) { (void)before; }

private:
    LineSettings settings_;
};
