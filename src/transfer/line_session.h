#pragma once
#include "config/machine_format.h"
#include "transfer/serial_port.h"
#include "transfer/transfer_outcome.h"
#include "transfer/transfer_phase.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

struct TransferContext;
class WireAlarm;
class WireClock;
class FarEndPacing;

// Which way the transfer on a line goes.
enum class TransferDirection { None, Send, Receive };

// The machine format as a transfer found it when it started. The send reads this,
// never the live settings panel, so an edit of the panel mid-transfer changes nothing
// on the wire.
struct LineFormat {
    TransferDirection direction = TransferDirection::None;
    Handshake handshake = Handshake::Software;
    Parity parity = Parity::None;
    int data_bits = 8;
    int stop_bits = 1;
    int file_type = 0;
    bool mazatrol = false;
    int punch_wait_ms = 0; // the character delay after every byte
    bool strip_blank_lines = false;
    bool select_start = false;
    bool wait_for_signal = false;
    bool output_filter = false;
    QByteArray after_string; // in wire bytes, escapes expanded
    qint64 byte_ns = 0;      // one character's wire time at the port's settings
};

// One serial line's transfer. It owns the phase and runs the send as a state machine:
// every command returns at once, and time passes only through the pacing clock, the
// port's events and timers, so the window stays live during a send, a modal box does
// not hold the line, and many lines can run side by side in one thread.
//
// What the send does per byte is the engines' logic (flow bytes, CTS, the wire pacer,
// the character delay, the "$"/"%" rule, the output filter); the session decides only
// when the next step may run.
class LineSession : public QObject {
    Q_OBJECT
public:
    // `clock`: the pacing clock this line shares with the others of its thread; a line
    // given none has one of its own.
    explicit LineSession(std::shared_ptr<WireClock> clock = nullptr);
    ~LineSession() override;

    void bind(TransferContext& ctx) { ctx_ = &ctx; }
    // Paces the line by `clock` from now on, shared with the other lines given it.
    void use_wire_clock(std::shared_ptr<WireClock> clock);
    const std::shared_ptr<WireClock>& wire_clock() const;
    // The port has finished opening: a send that ended meanwhile has now finished.
    void port_ready();

    TransferPhase phase() const;
    const LineFormat& format() const { return format_; }
    // Reads the machine format and the panel into the snapshot (called as a transfer starts).
    void take_format(TransferDirection direction);

    // --- Commands; each returns at once.
    // Sends the editor's program as the Send button does; false when nothing started
    // (an empty editor, a refused program, a port that would not open). `finished`
    // follows for a send that started.
    bool start_send();
    // Takes a program in as the Receive button does; false when nothing started.
    bool start_receive();
    // Stops whatever runs on the line, as the Reset button does.
    void reset();

    // Puts the editor's program on the line now, from the first line or the caret's
    // (the port is open and the machine has let the send go).
    void run_program();
    // Queues one line for the wire as a punched line: through the output filter when
    // `filtered`, the "$"/"%" rule, CR LF. Returns its ticket; `line_done` tells when
    // it has gone out or was dropped (Reset, the line's loss).
    quint64 queue_line(const QByteArray& line, bool filtered);
    // Lines queued and not yet out, the one on the wire included.
    std::size_t queued_lines() const { return queue_.size() + (current_ticket_ != 0 ? 1 : 0); }
    // After a send: watches until the port has passed on every byte (a network port's
    // far end acknowledged them); `all_sent` tells the result.
    void watch_until_sent();

    // Something the send waits for may have changed (a flow byte, CTS, Reset, the line
    // closing): the send looks again.
    void kick();
    // The program's run ended (finished_sending); the session drops its part of it.
    void program_ended();
    // A received line through the input filter, then stored. Lines that come while the
    // filter has stepped aside wait, and are filtered and stored in the order they came.
    void filter_received_line(const QByteArray& line);
    // Received lines wait for the input filter; the receive's end waits for them.
    bool intake_busy() const { return intake_job_ != 0 || !intake_.empty(); }

    // A transfer's outcome, as the engines report it. `finished` is emitted once per
    // transfer the session started.
    void report_end(const TransferOutcome& outcome);
    // True when a finished send's outcome waits for the port to finish opening.
    bool hold_end(const TransferOutcome& outcome);
    void set_flow(bool clear_to_send);

    // A status text in the transfer's plain words, for whoever shows it. The last one
    // stands for the transfer when it fails without a reason of its own.
    void show_status(const QString& text)
    {
        shown_status_ = text;
        ++statuses_shown_;
        emit status_shown(text);
    }
    const QString& shown_status() const { return shown_status_; }
    // Counts the texts shown, so one who showed a text can tell whether another came since.
    quint64 statuses_shown() const { return statuses_shown_; }

signals:
    void status_shown(const QString& text);
    // A transfer holds the line (true: Send, Receive, Save and Clear wait), or the line
    // is free again (false: the caret goes where the transfer's end leaves it).
    void line_held(bool held);
    // The transfer's own lock on the editor: read-only while the transfer fills or reads it.
    void transfer_lock_changed(bool locked);
    void phase_changed(TransferPhase phase);
    // The flow light: on while the machine lets the transfer go on.
    void flow_changed(bool clear_to_send);
    void progress(int line, int lines);
    void finished(const TransferOutcome& outcome);
    // A line from queue_line went out (`sent`) or was dropped.
    void line_done(quint64 ticket, bool sent);
    // The result of watch_until_sent: true once every byte has left.
    void all_sent(bool ok);

private:
    struct QueuedLine {
        quint64 ticket;
        QByteArray bytes;
        bool filtered;
    };
    enum class Wait { Nothing, Clock, FlowByte, Cts };

    TransferContext& ctx() const { return *ctx_; }
    bool busy() const
    {
        return program_running_ || current_ticket_ != 0 || !queue_.empty() || filter_wait_.job != 0;
    }
    void advance();
    // advance() from the clock or a timer: an error is shown, and ends the transfer.
    void advance_from_event();
    void step();
    // Drops the send after an error, lines queued with it.
    void abandon();
    void drop_queue();
    // Loads the next line to go out into line_; false when there is none.
    bool load_next_line();
    bool load_program_line();
    bool load_queued_line();
    // The line through the output filter: the line to send when the filter ended at
    // once; nullopt when it stepped aside, its line coming to filter_answered later.
    std::optional<QByteArray> run_filter(const QByteArray& line);
    void filter_answered(quint64 job, std::optional<QByteArray> out);
    // A queued line whose filter has ended goes out; false when it was dropped.
    bool send_filtered_queued_line(QueuedLine q, QByteArray out, bool through_filter);
    void set_line(QByteArray out);
    void line_written();
    void end_program();
    void stop_cancelled();
    // How many bytes may go now; 0 after arranging the wake-up it waits for.
    qsizetype wire_room();
    struct WakePlan {
        int burst = 1;       // bytes the wake-up writes
        qint64 slack_ns = 0; // how much later it may come to share another line's
    };
    // How the send sleeps between bursts at this line's rate.
    WakePlan wake_plan() const;
    // The machine holds the send (XOFF, CTS low).
    void machine_holds();
    void wait(Wait what, qint64 ns = 0, qint64 slack_ns = 0);
    void look_at_sent();
    void refresh_phase();

    TransferContext* ctx_ = nullptr;
    LineFormat format_;
    std::unique_ptr<WireAlarm> alarm_;
    std::unique_ptr<FarEndPacing> far_end_; // the pace where a device server holds the flow
    QTimer start_step_; // the first step of a send, from the event loop
    QTimer poll_;      // CTS on drivers that do not signal it; the end of a send's bytes
    Wait waiting_ = Wait::Nothing;
    bool program_running_ = false;
    int program_lines_ = 0;
    std::deque<QueuedLine> queue_;
    quint64 next_ticket_ = 1;
    quint64 current_ticket_ = 0; // the queued line on the wire now
    QByteArray line_;            // the line going out, CR LF included
    qsizetype at_ = 0;           // its next byte
    bool line_loaded_ = false;
    // A program line the output filter made, held while the lines it queued go first.
    std::optional<QByteArray> filtered_line_;
    // The output filter stepped aside: the send waits in its phase for its line. Lines
    // queued meanwhile (the filter's own SendFile) go out before that line; lines
    // queued before it wait behind it.
    struct FilterWait {
        quint64 job = 0; // 0: no filter is awaited
        bool queued = false; // for `line` (else for the program's current line)
        QueuedLine line{};
        std::optional<QByteArray> out; // a queued line's filtered line, once it has ended
        std::deque<QueuedLine> behind;
    };
    FilterWait filter_wait_;
    // The program's current line as the filter made it, after the filter stepped aside.
    std::optional<QByteArray> program_filtered_;
    quint64 filter_jobs_ = 0;
    // Received lines waiting for the input filter, and the filter run awaited (0: none).
    std::deque<QByteArray> intake_;
    quint64 intake_job_ = 0;
    void run_intake();
    void forget_program_filter();
    bool advancing_ = false;
    int filter_depth_ = 0; // output filters running, nested
    int program_run_ = 0;  // counts run_program calls
    int filter_run_ = 0;   // program_run_ when the outermost filter began
    bool again_ = false;
    bool wrote_this_step_ = false; // the running step has written a burst
    bool watching_sent_ = false;
    bool transfer_open_ = false; // a transfer started and has not reported its end
    bool held_end_ = false;      // finished while the port was still opening
    TransferPhase shown_phase_ = TransferPhase::Idle;
    QString shown_status_;
    quint64 statuses_shown_ = 0;
};
