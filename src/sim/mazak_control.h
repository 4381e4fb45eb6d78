#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class SerialPort;

struct MazakControlOptions {
    // The T1 family (the PC's file type 2): stored blocks carry the "p08" prefix,
    // the end of the data is announced with "p2", and the PC's closing block
    // ("p8A10" ...) ends a take-in.
    bool t1 = false;
    // The control's pause before each message it sends.
    int message_pause_ms = 50;
    // How long it waits for an answer. The PC pauses 200 ms before each answer
    // and 1100 ms between its two closing acknowledgements.
    int answer_timeout_ms = 3000;
};

struct MazakTakeInPlan {
    // Blocks to ask for before closing with "pA". -1: ask until the PC stops
    // answering "p4" (its file has run out), which ends the take-in normally.
    int expected_blocks = -1;
    // Extra requests ("pD", "p6", "p8") sent once before asking for the block
    // with this number (0 = the first block).
    QMap<int, QByteArray> requests_before_block;
};

// A simulated Mazak control on the far end of the line. It speaks first in the
// Mazatrol block exchange, waits for each answer of the PC, and keeps one Mazatrol
// program file (bytes, as the PC stores them) as its memory. It can punch that
// program out to the PC block by block, or take a program in from the PC.
//
// Driven entirely by the port's received-characters event and by the scheduler; it
// never blocks, so tests and the command-line tool run it in-process.
class MazakControl : public QObject {
    Q_OBJECT
public:
    // Runs `action` once, `delay_ms` from now. Tests put a virtual clock in so that
    // nothing sleeps; the default uses Qt timers.
    using Scheduler = std::function<void(int delay_ms, std::function<void()> action)>;

    using Options = MazakControlOptions;
    using TakeInPlan = MazakTakeInPlan;

    enum class Phase { Idle, Punching, TakingIn, Finished, Failed };

    explicit MazakControl(SerialPort& port, Options options = {}, Scheduler scheduler = {});
    ~MazakControl() override;
    MazakControl(const MazakControl&) = delete;
    MazakControl& operator=(const MazakControl&) = delete;

    void set_memory(const QByteArray& program_file) { memory_ = program_file; }
    const QByteArray& memory() const { return memory_; }
    const Options& options() const { return options_; }

    // Starts sending the memory to the PC. False when a transfer is running or the
    // port cannot be opened (then failure() says why).
    bool punch();
    // Starts taking a program in; the memory is emptied and filled block by block.
    bool take_in(const TakeInPlan& plan = {});
    // Abandons a running transfer without a word on the line.
    void stop();

    Phase phase() const { return phase_; }
    bool busy() const { return phase_ == Phase::Punching || phase_ == Phase::TakingIn; }
    const QString& failure() const { return failure_; }
    // Blocks acknowledged by the PC (punch) or stored (take-in) so far.
    int blocks_done() const { return blocks_; }

    // A program file cut after each EOT; bytes after the last EOT are no block.
    static QList<QByteArray> split_blocks(const QByteArray& program_file);

signals:
    void progress(const QString& text);
    void finished(bool ok);

private:
    struct Request {
        QByteArray message;        // without its EOT
        QList<QByteArray> answers; // exact answers awaited, in order, without EOT
        bool wants_block = false;  // the answer is a program block ("p4")
        bool silence_ends = false; // no answer ends the take-in normally
        bool counts_block = false; // an acknowledged program block (punch)
    };

    // The port's handler; recognisable, so that only our own is removed again.
    bool start(Phase phase);
    std::optional<Request> next_request();
    void schedule_next();
    void send_current();
    void arm_timeout();
    void answer_timed_out();
    void on_rx();
    void handle_message(const QByteArray& message);
    void take_block(const QByteArray& message);
    void finish();
    void fail(const QString& reason);
    void later(int delay_ms, std::function<void()> action);

    SerialPort& port_;
    Options options_;
    Scheduler scheduler_;
    QByteArray memory_;
    QByteArray rx_;
    Phase phase_ = Phase::Idle;
    QString failure_;
    int blocks_ = 0;

    QList<Request> queue_;
    Request current_;
    bool awaiting_ = false;
    int answers_got_ = 0;
    // Bumped whenever a pending pause or timeout must no longer act.
    quint64 generation_ = 0;

    TakeInPlan plan_;
    int extra_sent_for_ = -1;
    bool data_ended_ = false;
    bool closing_sent_ = false;
};
