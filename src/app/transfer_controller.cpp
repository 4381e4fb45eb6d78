#include "app/transfer_controller.h"

#include "app/app_context.h"
#include "app/clear_action.h"
#include "base/error_report.h"
#include "base/host.h"
#include "config/settings_store.h"
#include "mazatrol/mazatrol_protocol.h"
#include "transfer/line_closed.h"
#include "transfer/line_session.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"
#include "script/script_engine.h"

#include <algorithm>
#include <utility>

namespace {

// A script steps aside in the middle of the line's transfer (a filter waiting between
// two slices, a script waiting for its own lines): a new start would restart that
// transfer under it, its globals reset and its script replaced.
bool script_holds_transfer(const AppContext& ctx, TransferPhase phase)
{
    return ctx.script.engine && ctx.script.engine->started_run_alive() && phase != TransferPhase::Idle;
}

} // namespace

TransferController::TransferController(std::unique_ptr<SerialPort> port) : link_(std::move(port)) {}

TransferController::~TransferController() = default;

void TransferController::attach(AppContext& ctx)
{
    ctx_ = &ctx;
    link_.bind(ctx);

    // Port events and timers run the engines; an error that escapes one is shown and
    // the program goes on.
    SerialPort& port = link_.port();
    connect(&port, &SerialPort::rx_chars, this, [this](qsizetype count) { take_port_bytes(count); });
    connect(&port, &SerialPort::cts_changed, this, [this] { take_cts_change(); });
    connect(&port, &SerialPort::line_closed, this, [this](const QString& reason) { take_line_closed(reason); });
    held_events_timer_.setSingleShot(true);
    held_events_timer_.setInterval(5);
    connect(&held_events_timer_, &QTimer::timeout, this, [this] { take_held_port_events(); });
    // The transfer timers repeat: a tick that comes while a script waits is skipped,
    // and the next one does the work. The receive ends only once the input filter has
    // stored every line that came.
    connect(&link_.end_of_file_timer, &QTimer::timeout, this, [this, &ctx] {
        if (!script_is_waiting() && !ctx.session().intake_busy())
            guarded([&] { end_of_file_timeout(ctx); });
    });
    connect(&link_.receive_end_timer, &QTimer::timeout, this, [this, &ctx] {
        if (!script_is_waiting() && !ctx.session().intake_busy())
            guarded([&] { receive_end_timeout(ctx); });
    });
    connect(&link_.mazatrol_handover_timer, &QTimer::timeout, this, [this, &ctx] {
        if (!script_is_waiting())
            guarded([&] { mazatrol_handover_timeout(ctx); });
    });
    // The Mazatrol exchange's pause before an answer. While a script waits the answer
    // holds back a moment longer rather than be lost.
    connect(&ctx.mazatrol_exchange.pause_timer, &QTimer::timeout, this, [this, &ctx] {
        if (script_is_waiting())
            ctx.mazatrol_exchange.pause_timer.start(held_events_timer_.interval());
        else
            guarded([&] { mazatrol_pause_over(ctx); });
    });
    connect(&link_.first_listing_timer, &QTimer::timeout, this, [this, &ctx] {
        link_.first_listing_timer.stop();
        run_guarded(ctx.host, [&] { ctx.browser.list_folder(ctx.current_folder); });
    });

    // What the window shows, and how a transfer goes, become signals.
    connect(&link_, &TransferLink::port_state_showing, this, [this] { port_state_next_ = true; });
    WindowState& window = ctx.window_state;
    connect(&window, &WindowState::status_changed, this, [this](const QString& text) {
        port_state_shown_ = std::exchange(port_state_next_, false);
        emit status_changed(text);
        refresh_status_kind();
    });
    connect(&window, &WindowState::flow_changed, this, [this](bool on) {
        emit flow_changed(on);
        refresh_status_kind(); // held or going on again
    });
    connect(&window, &WindowState::editor_lock_changed, this, &TransferController::editor_lock_changed);
    connect(&ctx.transfer_events, &TransferEvents::progress, this, [this](int line, int lines) {
        sent_line_ = line;
        sent_lines_ = lines;
        emit progress(line, lines);
    });
    connect(&ctx.transfer_events, &TransferEvents::ended, this, &TransferController::end);
    LineSession& session = link_.session();
    connect(&session, &LineSession::all_sent, this, &TransferController::all_sent);
    connect(&session, &LineSession::phase_changed, this, [this] { refresh_status_kind(); });
    // The line is free again: the caret goes to line 1, or stays where a stopped send
    // broke off.
    connect(&session, &LineSession::line_held, this, [this](bool held) {
        if (!held)
            ctx_->document.set_caret(caret_line_after_transfer(), 0);
    });
}

void TransferController::guarded(const std::function<void()>& handler)
{
    bool escaped = false;
    run_guarded(ctx_->host, [&] {
        try {
            handler();
        } catch (...) {
            escaped = true;
            throw;
        }
    });
    // An error that stopped the transfer (a failing filter script, say) is its outcome;
    // one that left it running is not.
    if (escaped && active_ && phase() == TransferPhase::Idle)
        end(TransferOutcome::failed(ctx_->window_state.status_text()));
}

bool TransferController::script_is_waiting() const
{
    if (!ctx_ || !ctx_->script.engine)
        return false;
    const ScriptEngine& engine = *ctx_->script.engine;
    // An event script that punches waits for its own send, which needs the machine's
    // flow bytes: those are taken meanwhile.
    return ctx_->script.event_script_running && !engine.started_run_waiting_for_line();
}

void TransferController::take_port_bytes(qsizetype count)
{
    if (script_is_waiting()) {
        // The bytes stay in the port until then.
        bytes_held_ = true;
        held_events_timer_.start();
        return;
    }
    const qsizetype arrived = link_.port().bytes_available();
    guarded([&] { on_port_bytes(*ctx_, static_cast<int>(count)); });
    if (state_.receiving) {
        received_bytes_ += arrived;
        emit receive_progress(ctx_->document.line_count(), received_bytes_);
    }
}

void TransferController::take_cts_change()
{
    if (script_is_waiting()) {
        cts_change_held_ = true;
        held_events_timer_.start();
        return;
    }
    guarded([&] { on_port_cts_change(*ctx_); });
}

void TransferController::take_line_closed(const QString& reason)
{
    if (script_is_waiting()) {
        // Ended once the script is done, like any other port event.
        line_closed_held_ = reason;
        held_events_timer_.start();
        return;
    }
    guarded([&] { on_port_line_closed(*ctx_, reason); });
}

void TransferController::take_held_port_events()
{
    if (script_is_waiting()) {
        held_events_timer_.start();
        return;
    }
    if (std::exchange(bytes_held_, false) && link_.port().is_open())
        take_port_bytes(link_.port().bytes_available());
    if (std::exchange(cts_change_held_, false) && link_.port().is_open())
        take_cts_change();
    if (const QString reason = std::exchange(line_closed_held_, QString()); !reason.isEmpty())
        take_line_closed(reason);
}

TransferPhase TransferController::phase() const
{
    if (const TransferPhase line = link_.session().phase(); line != TransferPhase::Idle)
        return line;
    // The exchange's direction stays set after a Mazatrol transfer ends (it routes the
    // control's late messages); the transfer runs while its file is open, and a
    // receive also while its save panel waits for the file's name.
    if (ctx_) {
        const MazatrolExchange& x = ctx_->mazatrol_exchange;
        if (x.mazatrol_direction == kMazatrolSend && x.send_file.isOpen())
            return TransferPhase::Sending;
        const SavePanel& panel = ctx_->files.save_panel;
        if (x.mazatrol_direction == kMazatrolReceive
            && (x.receive_file.is_open() || (panel.visible && panel.kind == kSaveMazatrol)))
            return TransferPhase::Receiving;
    }
    return TransferPhase::Idle;
}

StatusKind TransferController::current_status_kind() const
{
    switch (phase()) {
    case TransferPhase::Armed:
    case TransferPhase::Held: return StatusKind::Held;
    case TransferPhase::Sending:
    case TransferPhase::Receiving:
    case TransferPhase::Finishing: return StatusKind::Transferring;
    case TransferPhase::Idle: break;
    }
    const bool port_open = link_.port().is_open();
    // "Ready" after a Reset is white even though the transfer was cancelled: the text
    // tells of the port, and the port is fine.
    if (port_state_shown_)
        return port_open ? StatusKind::Idle : StatusKind::Failed;
    if (ended_kind_)
        return *ended_kind_;
    // The engines show a transfer's last text just before they report its outcome.
    if (active_)
        return StatusKind::Transferring;
    return port_open ? StatusKind::Idle : StatusKind::Failed;
}

void TransferController::refresh_status_kind()
{
    const StatusKind kind = current_status_kind();
    if (kind == status_kind_)
        return;
    status_kind_ = kind;
    emit status_kind_changed(kind);
}

void TransferController::begin()
{
    active_ = true;
    ended_kind_.reset();
    sent_line_ = sent_lines_ = 0;
    stopped_.reset();
}

int TransferController::caret_line_after_transfer() const
{
    // A stopped send leaves the caret on the line that was going out, so the operator
    // sees where the machine's program broke off. Reset calls this before the send has
    // reported its end, and the unwinding send once more after it.
    if (stopped_)
        return std::clamp(stopped_->line, 1, std::max(1, ctx_->document.line_count()));
    const bool send_breaking_off = active_ && !receiving_ && sent_line_ > 0
                                   && (state_.cancel_requested || !state_.line_closed.isEmpty());
    return send_breaking_off ? sent_line_ : 1;
}

void TransferController::end(const TransferOutcome& outcome)
{
    // Several steps may report the same end (Reset, then the send loop unwinding);
    // the first report is the outcome.
    if (!active_)
        return;
    active_ = false;
    // Whatever a receive put in the editor stays there as unsaved text, also when the
    // receive was cut short (Reset, a failed line): nothing may let it go unasked.
    if (receiving_ && ctx_->document.line_count() > 0)
        ctx_->document.set_modified(true);
    ended_kind_ = outcome.kind == TransferOutcome::Kind::Finished ? StatusKind::Finished : StatusKind::Failed;
    if (!receiving_ && sent_line_ > 0 && outcome.kind != TransferOutcome::Kind::Finished) {
        stopped_ = SendStop{sent_line_, sent_lines_};
        ctx_->document.set_caret(caret_line_after_transfer(), 0);
    }
    // The flow light shows idle again, whatever the machine last said.
    link_.session().set_flow(false);
    refresh_status_kind();
    emit finished(outcome);
}

bool TransferController::start_send()
{
    if (script_is_waiting() || script_holds_transfer(*ctx_, phase()))
        return false;
    receiving_ = false;
    begin();
    try {
        begin_send(*ctx_);
    } catch (...) {
        end(TransferOutcome::failed(ctx_->window_state.status_text()));
        throw;
    }
    // While the send's start script runs, the send waits for it to end.
    if (active_ && phase() == TransferPhase::Idle && !ctx_->script.event_script_running) {
        // Nothing went out and nothing waits: an empty editor, no file chosen.
        active_ = false;
        refresh_status_kind();
        return false;
    }
    return true;
}

bool TransferController::start_mazatrol_send(const QString& path)
{
    if (script_is_waiting())
        return false;
    ctx_->mazatrol_exchange.requested_send_file = path;
    const bool started = start_send();
    ctx_->mazatrol_exchange.requested_send_file.clear();
    return started;
}

bool TransferController::start_receive()
{
    if (script_is_waiting() || script_holds_transfer(*ctx_, phase()))
        return false;
    received_bytes_ = 0;
    receiving_ = true;
    begin();
    try {
        begin_receive(*ctx_);
    } catch (...) {
        end(TransferOutcome::failed(ctx_->window_state.status_text()));
        throw;
    }
    if (active_ && phase() == TransferPhase::Idle) {
        // No receive file was named, or the port could not open.
        active_ = false;
        refresh_status_kind();
        return false;
    }
    return true;
}

void TransferController::watch_until_sent()
{
    link_.session().watch_until_sent();
}

void TransferController::reset()
{
    // A script that never returns would otherwise keep the transfer, or the whole
    // program, waiting for good.
    if (ctx_->script.engine)
        ctx_->script.engine->request_stop();
    // With nothing running, Reset brings the port back as always and the caret goes
    // to line 1: the stop it might still remember is an old one.
    if (!active_)
        stopped_.reset();
    reset_transfer(*ctx_);
}

void TransferController::clear()
{
    if (script_is_waiting())
        return;
    clear_editor_checked(*ctx_);
}

void TransferController::apply_format(const QString& name)
{
    load_machine_format(*ctx_, name);
}
