#pragma once
#include "app/status_kind.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_outcome.h"
#include "transfer/transfer_phase.h"
#include "transfer/transfer_state.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AppContext;
class SerialPort;

// The one place the front-ends drive transfers through. It owns the port, the four
// transfer timers and the transfer state, connects the engines to the port's events
// and the timers, and reports what happens as signals. The window and the command
// line call its commands and listen; neither reads a status text to learn an outcome.
class TransferController : public QObject {
    Q_OBJECT
public:
    explicit TransferController(std::unique_ptr<SerialPort> port);
    ~TransferController() override;

    TransferState& state() { return state_; }
    const TransferState& state() const { return state_; }
    TransferLink& link() { return link_; }
    const TransferLink& link() const { return link_; }

    // Wires the port's events, the timers and the layers' hooks to the context.
    // Called once, by the context that owns this controller.
    void attach(AppContext& ctx);

    TransferPhase phase() const;
    // What the status line's text means now; status_kind_changed tells each change.
    StatusKind status_kind() const { return status_kind_; }
    // A transfer has started and has not reported its outcome yet.
    bool active() const { return active_; }

    // Commands, named for what the operator asks.
    // Send the editor's program (or, in a Mazatrol format, the chosen file). False when
    // nothing started; an outcome follows only for a transfer that started.
    bool start_send();
    // Send a Mazatrol program file block by block as the control asks for them, in
    // place of the file picked in the browser.
    bool start_mazatrol_send(const QString& path);
    // Take a program in, replacing the editor's text: the caller has asked about
    // unsaved text (receive_checked). False when nothing started (the port could not
    // open, no receive file was named).
    bool start_receive();
    // After a send finished: watches until every byte has left the driver; all_sent
    // follows, false when a Reset or the line's loss came first.
    void watch_until_sent();
    // Stop whatever runs, a running script included, and bring the port back.
    void reset();
    // The Clear button: stop, ask about unsaved text, empty the editor.
    void clear();
    // Read a machine format into the panel and open the port with it.
    void apply_format(const QString& name);

    // Where the last send stopped when it ended before its last line (Reset, a lost
    // line): the line that was going out and the program's lines. The editor's caret
    // stays on that line, so a restart can begin there. Gone when the next transfer
    // starts or Reset is pressed with nothing running.
    struct SendStop {
        int line = 0;
        int lines = 0;
    };
    std::optional<SendStop> send_stopped_at() const { return stopped_; }

signals:
    void status_changed(const QString& text);
    void status_kind_changed(StatusKind kind);
    // The flow light: on while the machine lets a transfer go on, off while it holds
    // it (XOFF, CTS low) and whenever nothing runs.
    void flow_changed(bool clear_to_send);
    void editor_lock_changed(bool locked);
    void progress(int line, int lines);
    // During a receive: the editor's lines and the bytes taken in since Receive.
    void receive_progress(int lines, qint64 bytes);
    void finished(const TransferOutcome& outcome);
    // The answer to watch_until_sent.
    void all_sent(bool ok);

private:
    void begin(); // a transfer starts: the next outcome is its own
    void end(const TransferOutcome& outcome);
    // Runs a port or timer handler; an error that escapes it is shown, and ends the
    // transfer as failed when nothing runs any more.
    void guarded(const std::function<void()>& handler);
    // A script inside a filter lets the event loop run now and then, so that Reset gets
    // through. Nothing that would start a transfer or a script may run then: it would
    // run nested inside the waiting script. A send or receive event script holds its
    // transfer in its start the same way until it has ended.
    bool script_is_waiting() const;
    // Port events that come meanwhile are taken once the script has ended.
    void take_port_bytes(qsizetype count);
    void take_cts_change();
    void take_line_closed(const QString& reason);
    void take_held_port_events();
    StatusKind current_status_kind() const;
    int caret_line_after_transfer() const;
    void refresh_status_kind();

    TransferState state_;
    TransferLink link_;
    AppContext* ctx_ = nullptr;
    bool active_ = false;
    qint64 received_bytes_ = 0;
    bool receiving_ = false; // the transfer that is active_ (or was last) is a receive
    QTimer held_events_timer_; // looks again for port events held while a script waited
    bool bytes_held_ = false;
    bool cts_change_held_ = false;
    QString line_closed_held_;
    StatusKind status_kind_ = StatusKind::Idle;
    std::optional<StatusKind> ended_kind_; // how the last transfer ended, until the next
    bool port_state_next_ = false;          // the next status is the port's state
    bool port_state_shown_ = false;         // the status shows the port's state
    int sent_line_ = 0;                     // the line the running send reported last
    int sent_lines_ = 0;
    std::optional<SendStop> stopped_;
};
