#include "transfer/line_session.h"

#include "base/code_page.h"
#include "base/error_report.h"
#include "base/host.h"
#include "transfer/character_output.h"
#include "transfer/far_end_pacing.h"
#include "transfer/line_closed.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"
#include "transfer/transfer_context.h"
#include "transfer/wire_clock.h"
#include "transfer/line_report.h"

#include <algorithm>
#include <memory>

namespace {

// CTS is polled, not signalled, on some drivers.
constexpr int cts_look_ms = 10;
// How often a send held by XOFF looks at the port itself.
constexpr int held_look_ms = 50;
// How often the end of a send looks whether the port has passed every byte on.
constexpr int sent_look_ms = 10;

Parity parity_of(QChar letter)
{
    if (letter == u'E')
        return Parity::Even;
    if (letter == u'O')
        return Parity::Odd;
    return Parity::None;
}

} // namespace

LineSession::LineSession(std::shared_ptr<WireClock> clock)
    : alarm_(std::make_unique<WireAlarm>(clock ? std::move(clock) : std::make_shared<WireClock>(), [this] {
          if (waiting_ == Wait::Clock)
              waiting_ = Wait::Nothing;
          advance_from_event();
      })),
      far_end_(std::make_unique<FarEndPacing>())
{
    start_step_.setSingleShot(true);
    start_step_.setInterval(0);
    connect(&start_step_, &QTimer::timeout, this, [this] { advance_from_event(); });
    poll_.setInterval(cts_look_ms);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (watching_sent_) {
            look_at_sent();
            return;
        }
        if (waiting_ == Wait::Cts || waiting_ == Wait::FlowByte)
            advance_from_event();
        else
            poll_.stop();
    });
}

LineSession::~LineSession() = default;

void LineSession::take_format(TransferDirection direction)
{
    const FormatCopy& c = ctx().copy;
    LineFormat f;
    f.direction = direction;
    f.handshake = c.handshake;
    f.parity = parity_of(c.parity);
    f.data_bits = c.data_bits;
    f.stop_bits = c.stop_bits;
    f.file_type = c.file_type;
    f.mazatrol = is_mazatrol_file_type(c.file_type);
    f.punch_wait_ms = std::max(0, c.punch_wait);
    f.strip_blank_lines = ctx().panel.strip_blank_lines;
    f.select_start = ctx().panel.select_start;
    f.wait_for_signal = ctx().panel.wait_for_signal;
    f.output_filter = !c.output_filter.isEmpty();
    f.after_string = expand_after_string(code_page::encode(ctx().panel.after_string));
    f.byte_ns = byte_time_ns(ctx());
    format_ = std::move(f);
    // The next outcome reported is this transfer's.
    transfer_open_ = true;
    held_end_ = false;
}

TransferPhase LineSession::phase() const
{
    if (!ctx_)
        return TransferPhase::Idle;
    const TransferState& t = ctx().transfer;
    if (busy() || t.sending)
        return t.clear_to_send && waiting_ != Wait::Cts ? TransferPhase::Sending : TransferPhase::Held;
    // Reset disarms a waiting send; cancel_requested also covers a script that arms a
    // wait while a cancel stands.
    if ((t.wait_for_xon || t.wait_for_cts) && !t.cancel_requested)
        return TransferPhase::Armed;
    if (watching_sent_ || ctx().link.receive_end_timer.isActive())
        return TransferPhase::Finishing;
    if (t.receiving)
        return TransferPhase::Receiving;
    return TransferPhase::Idle;
}

void LineSession::refresh_phase()
{
    const TransferPhase now = phase();
    if (now == shown_phase_)
        return;
    shown_phase_ = now;
    emit phase_changed(now);
}

bool LineSession::start_send()
{
    transfer_open_ = true;
    begin_send(ctx());
    const bool started = phase() != TransferPhase::Idle || (format_.mazatrol && ctx().transfer.sending);
    if (!started && transfer_open_)
        transfer_open_ = false; // nothing went out and nothing waits
    refresh_phase();
    return started;
}

bool LineSession::start_receive()
{
    transfer_open_ = true;
    begin_receive(ctx());
    const bool started = phase() != TransferPhase::Idle;
    if (!started && transfer_open_)
        transfer_open_ = false;
    refresh_phase();
    return started;
}

void LineSession::reset()
{
    reset_transfer(ctx());
}

void LineSession::run_program()
{
    TransferState& t = ctx().transfer;
    if (format_.direction != TransferDirection::Send)
        take_format(TransferDirection::Send);
    format_.byte_ns = byte_time_ns(ctx());
    transfer_open_ = true;
    t.sending = true;
    program_running_ = true;
    ++program_run_;
    program_lines_ = ctx().document.line_count();
    t.current_line = (format_.select_start || t.select_start_request) ? caret_line(ctx()) : 1;
    line_loaded_ = false;
    filtered_line_.reset();
    // A filter still making a line of the run before is no longer waited for.
    forget_program_filter();
    if (program_lines_ == 0) {
        // An empty editor (a Mazatrol format's) ends at once, without an after-string.
        finished_sending(ctx());
        return;
    }
    if (filter_depth_ > 0) {
        // Punch from inside the output filter: the program runs from there, as a call
        // nested in the filter (a filter that always does so ends in a stack overflow).
        advance();
        return;
    }
    // The first step runs from the event loop, after what is already waiting there (a
    // machine's XOFF may be): starting the send returns at once.
    start_step_.start();
    refresh_phase();
}

quint64 LineSession::queue_line(const QByteArray& line, bool filtered)
{
    const quint64 ticket = next_ticket_++;
    if (!busy() && format_.direction != TransferDirection::Send) {
        // Lines a script sends outside a Send go by the format as it is now.
        const bool open = transfer_open_;
        take_format(TransferDirection::Send);
        transfer_open_ = open;
    }
    if (!busy())
        format_.byte_ns = byte_time_ns(ctx());
    queue_.push_back({ticket, line, filtered});
    start_step_.start();
    refresh_phase();
    return ticket;
}

void LineSession::kick()
{
    // The machine's stop counts from when it came, not from the next step.
    if (busy() && !ctx().transfer.clear_to_send)
        machine_holds();
    if (waiting_ == Wait::Clock || !busy())
        refresh_phase();
    if (busy() && (waiting_ != Wait::Clock || ctx().transfer.cancel_requested))
        advance();
    if (watching_sent_)
        look_at_sent();
}

void LineSession::advance()
{
    // A step may call out (a filter script, the end's listeners) and come back here:
    // the running step goes on instead of a second one nesting in it.
    // Inside the output filter a script may send (SendFile, Punch) and wait for it: that
    // step runs nested, or the filter would wait for ever.
    if (advancing_ && filter_depth_ == 0) {
        again_ = true;
        return;
    }
    const bool outer = !advancing_;
    advancing_ = true;
    struct Release {
        LineSession* s;
        bool outer;
        ~Release()
        {
            if (outer)
                s->advancing_ = false;
        }
    } release{this, outer};
    try {
        do {
            again_ = false;
            step();
        } while (again_);
    } catch (...) {
        // A failing output filter stops the send where it stood.
        abandon();
        throw;
    }
    refresh_phase();
}

void LineSession::advance_from_event()
{
    bool escaped = false;
    run_guarded(ctx().host, [&] {
        try {
            advance();
        } catch (...) {
            escaped = true;
            throw;
        }
    });
    if (escaped && phase() == TransferPhase::Idle)
        ctx().report_end(TransferOutcome::failed(shown_status()));
}

void LineSession::abandon()
{
    far_end_->forget();
    filtered_line_.reset();
    program_filtered_.reset();
    ctx().transfer.sending = false;
    program_running_ = false;
    line_loaded_ = false;
    line_.clear();
    at_ = 0;
    alarm_->stop();
    poll_.stop();
    waiting_ = Wait::Nothing;
    drop_queue();
}

void LineSession::drop_queue()
{
    std::deque<QueuedLine> dropped;
    dropped.swap(queue_);
    // A line whose filter has stepped aside, and the lines behind it, go too.
    FilterWait waiting = std::exchange(filter_wait_, {});
    if (waiting.job != 0 && waiting.queued) {
        dropped.push_front(std::move(waiting.line));
        for (auto it = waiting.behind.rbegin(); it != waiting.behind.rend(); ++it)
            dropped.insert(dropped.begin() + 1, std::move(*it));
    }
    if (const quint64 ticket = std::exchange(current_ticket_, 0))
        emit line_done(ticket, false);
    for (const QueuedLine& q : dropped)
        emit line_done(q.ticket, false);
}

void LineSession::wait(Wait what, qint64 ns, qint64 slack_ns)
{
    waiting_ = what;
    switch (what) {
    case Wait::Clock: alarm_->wake_after(ns, slack_ns); break;
    case Wait::Cts:
        if (!poll_.isActive())
            poll_.start(cts_look_ms);
        break;
    case Wait::FlowByte:
        // The machine's XON normally comes as a port event; a look now and then also
        // finds one whose event was held back.
        if (!poll_.isActive())
            poll_.start(held_look_ms);
        break;
    case Wait::Nothing: break;
    }
}

void LineSession::step()
{
    TransferState& t = ctx().transfer;
    const Handshake hs = format_.handshake;
    wrote_this_step_ = false;
    while (busy()) {
        if (t.cancel_requested) {
            stop_cancelled();
            return;
        }
        if (waiting_ == Wait::Clock && alarm_->armed())
            return;
        waiting_ = Wait::Nothing;
        if (!line_loaded_ && !load_next_line())
            return; // the program ended, or nothing more is queued
        if (t.cancel_requested)
            continue;
        if (is_hardware_handshake(hs)) {
            t.clear_to_send = check_cts(ctx());
            if (t.clear_to_send != t.cts_shown)
                set_flow(t.clear_to_send);
            t.cts_shown = t.clear_to_send;
            // On the last line a held CTS no longer holds the program back: its bytes
            // go to the driver, which sends them when CTS comes back.
            if (!t.clear_to_send && !t.last_line) {
                machine_holds();
                wait(Wait::Cts);
                return;
            }
        }
        if (is_software_handshake(hs)) {
            check_xon(ctx());
            if (!t.clear_to_send) {
                machine_holds();
                wait(Wait::FlowByte);
                return;
            }
        }
        qsizetype burst = wire_room();
        if (burst == 0)
            return;
        poll_.stop();
        // A character delay spaces every byte; otherwise the bytes the line has room
        // for go in one write.
        if (format_.punch_wait_ms > 0)
            burst = 1;
        burst = std::min(burst, line_.size() - at_);
        ctx().link.write_bytes(line_.constData() + at_, burst);
        t.pacer.wrote(WireClock::now_ns(), format_.byte_ns, burst);
        wrote_this_step_ = true;
        at_ += burst;
        if (at_ >= line_.size())
            line_written();
        if (format_.punch_wait_ms > 0) {
            wait(Wait::Clock, static_cast<qint64>(format_.punch_wait_ms) * 1'000'000);
            return;
        }
    }
}

bool LineSession::load_next_line()
{
    if (filter_wait_.job != 0 && filter_wait_.queued && filter_wait_.out) {
        FilterWait done = std::exchange(filter_wait_, {});
        // The lines queued behind it go next.
        for (auto it = done.behind.rbegin(); it != done.behind.rend(); ++it)
            queue_.push_front(std::move(*it));
        if (send_filtered_queued_line(std::move(done.line), std::move(*done.out), true))
            return true;
    }
    // A queued line goes out between two of the program's lines, never inside one.
    // While a filter has stepped aside only the lines it queues itself come here.
    if (!queue_.empty())
        return load_queued_line();
    if (filter_wait_.job != 0)
        return false; // the filter has stepped aside; its line comes later
    if (filtered_line_) {
        set_line(*std::exchange(filtered_line_, std::nullopt));
        return true;
    }
    // A step nested in the output filter sends only what the filter queued: the line
    // the filter is making belongs to the step outside it.
    if (filter_depth_ > 0 && program_run_ == filter_run_)
        return false;
    if (program_running_)
        return load_program_line();
    return false;
}

void LineSession::set_line(QByteArray out)
{
    TransferState& t = ctx().transfer;
    const qsizetype dollar = out.indexOf('$');
    const qsizetype percent = out.indexOf('%');
    if (dollar >= 0 && percent >= 0 && dollar < percent)
        out.insert(percent, QByteArray(8, '\0'));
    out.append("\r\n");
    line_ = std::move(out);
    at_ = 0;
    line_loaded_ = true;
    if (++t.lines_started == 2)
        start_sending(ctx());
}

bool LineSession::load_program_line()
{
    TransferState& t = ctx().transfer;
    const int count = program_lines_;
    while (t.current_line <= count) {
        if (t.current_line == count)
            t.last_line = true;
        ctx().document.set_caret(t.current_line, 0);
        ctx().transfer_events.report_progress(t.current_line, count);
        emit progress(t.current_line, count);
        QByteArray line;
        get_editor_line(ctx(), t.current_line, line);
        if (format_.strip_blank_lines && line.isEmpty()) {
            ++t.current_line;
            continue;
        }
        QByteArray out = line;
        if (!t.script_punch && format_.output_filter) {
            const int run = program_run_;
            std::optional<QByteArray> filtered = std::exchange(program_filtered_, std::nullopt);
            if (!filtered)
                filtered = run_filter(line);
            // The filter stepped aside: the line goes once it has ended.
            if (!filtered)
                return false;
            out = std::move(*filtered);
            // The filter started the program again (Punch): that run has taken over.
            if (program_run_ != run || t.cancel_requested)
                return false;
            if (format_.strip_blank_lines && out.isEmpty()) {
                t.first_line = false;
                ++t.current_line;
                if (!queue_.empty())
                    return load_queued_line();
                continue;
            }
            // Lines the filter queued (SendFile) go out before the line it made.
            if (!queue_.empty()) {
                filtered_line_ = std::move(out);
                return load_queued_line();
            }
        }
        set_line(std::move(out));
        return true;
    }
    end_program();
    return false;
}

void LineSession::line_written()
{
    TransferState& t = ctx().transfer;
    line_loaded_ = false;
    line_.clear();
    at_ = 0;
    t.first_line = false;
    if (current_ticket_ != 0) {
        const quint64 done = std::exchange(current_ticket_, 0);
        emit line_done(done, true);
        return;
    }
    ++t.current_line;
}

void LineSession::end_program()
{
    TransferState& t = ctx().transfer;
    // A send cancelled on its last line ends here too: it gets no after-string.
    if (!t.cancel_requested && !format_.after_string.isEmpty())
        ctx().link.write_string(format_.after_string);
    finished_sending(ctx());
}

void LineSession::program_ended()
{
    filtered_line_.reset();
    forget_program_filter();
    program_running_ = false;
    line_loaded_ = false;
    line_.clear();
    at_ = 0;
    if (!busy()) {
        alarm_->stop();
        poll_.stop();
        waiting_ = Wait::Nothing;
    }
}

void LineSession::stop_cancelled()
{
    TransferState& t = ctx().transfer;
    const bool mid_line = line_loaded_;
    far_end_->forget();
    filtered_line_.reset();
    program_filtered_.reset();
    alarm_->stop();
    if (!watching_sent_)
        poll_.stop();
    waiting_ = Wait::Nothing;
    line_loaded_ = false;
    line_.clear();
    at_ = 0;
    if (mid_line) {
        if (ctx().link.open_failure().isEmpty())
            report_status(ctx(), send_stopped_text(t));
        free_line(ctx());
    }
    drop_queue();
    if (program_running_)
        finished_sending(ctx());
}

void LineSession::watch_until_sent()
{
    watching_sent_ = true;
    refresh_phase();
    look_at_sent();
}

void LineSession::look_at_sent()
{
    TransferState& t = ctx().transfer;
    SerialPort& port = ctx().link.port();
    const bool stopped = t.cancel_requested || !t.line_closed.isEmpty() || !port.is_open();
    // A network port's far end may stop taking bytes for as long as it likes: no time
    // limit here, Reset ends the wait.
    if (!stopped && (port.output_queue() > 0 || port.unconfirmed_bytes() > 0)) {
        if (!poll_.isActive())
            poll_.start(sent_look_ms);
        return;
    }
    watching_sent_ = false;
    poll_.stop();
    poll_.setInterval(cts_look_ms);
    if (!stopped)
        port.drain();
    refresh_phase();
    emit all_sent(!stopped);
}
