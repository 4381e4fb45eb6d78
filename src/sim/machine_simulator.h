#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class SerialPort;

// How the simulated control takes in a program.
struct MachineConfig {
    int buffer_size = 256;   // characters the control buffers
    double drain_cps = 0;    // characters per second the control consumes; 0: at once
    bool hardware = false;   // flow control by RTS (the PC's CTS) instead of XOFF/XON
    int high_water = 192;    // XOFF (or RTS off) at this many buffered characters
    int low_water = 64;      // XON (or RTS on) when the buffer has drained to this
    int baud = 0;            // wire speed, for telling when our XOFF has reached the PC; 0: instant
};

// How the simulated control punches a program.
struct PunchOptions {
    bool crlf = true;        // CR LF line ends, else LF
    bool dc2_first = false;
    bool dc4_last = false;
    int chunk = 64;          // bytes written per turn of the event loop
};

// A CNC control at the far end of a serial line. It receives into a buffer that
// drains at a set rate and throttles the sender with XOFF/XON (or RTS) at its
// water marks, counting what overruns; it gives the start signal of an armed send;
// and it punches a program while honouring the PC's XOFF/XON.
class MachineSimulator : public QObject {
    Q_OBJECT
public:
    MachineSimulator(SerialPort& port, MachineConfig config);
    ~MachineSimulator() override;

    const MachineConfig& config() const { return config_; }

    // Everything received, flow-control bytes excluded.
    const QByteArray& received() const { return received_; }
    void clear_received() { received_.clear(); }
    // Characters that arrived while the buffer was full.
    qint64 overrun_bytes() const { return overrun_; }
    // The most characters that arrived after one of our XOFFs had reached the PC.
    qint64 max_bytes_after_xoff() const { return max_after_xoff_; }
    int xoff_count() const { return xoff_count_; }
    int buffered() const { return static_cast<int>(level_); }
    bool holding() const { return holding_; }

    // The start signal of an armed send: DC1, or with hardware flow an RTS rise.
    void send_start_signal();

    // Punch the lines of a program (text in the wire's code page).
    void punch_lines(const QList<QByteArray>& lines, const PunchOptions& options);
    void punch_bytes(const QByteArray& stream, int chunk = 64);
    bool punch_done() const { return punch_pos_ >= punch_.size(); }
    // True while the PC has told us to stop punching (DC3 without DC1 since).
    bool paused_by_pc() const { return paused_; }

    static QByteArray punch_stream(const QList<QByteArray>& lines, const PunchOptions& options);

private:
    void on_rx(qint64 count);
    void drain();
    void punch_some();
    qint64 now_ns() const { return clock_.nsecsElapsed(); }

    SerialPort& port_;
    MachineConfig config_;
    QByteArray received_;
    double level_ = 0;
    bool holding_ = false;
    qint64 hold_reaches_pc_ns_ = 0;
    qint64 after_xoff_ = 0;
    qint64 max_after_xoff_ = 0;
    qint64 overrun_ = 0;
    int xoff_count_ = 0;
    QElapsedTimer clock_;
    qint64 last_drain_ns_ = 0;
    QTimer drain_timer_;

    QByteArray punch_;
    qsizetype punch_pos_ = 0;
    int punch_chunk_ = 64;
    bool paused_ = false;
    QTimer punch_timer_;
};
