/*
 * Owns the serial port and its line session, turns the format copy's line settings into a port
 * configuration, opens the port and starts whatever transfer was requested on it.
 * open_port_and_start_request picks the events to watch, configures and opens the port, then sets
 * the transfer flags for a send, reset or receive, starting a send at once or leaving it to wait
 * for the machine's start signal. A port that keeps opening after open() returns reports back
 * through port_ready or port_open_failed, and both handlers act only while awaiting_port_ is set.
 * bind must come before any call that reaches the context.
 */
#include "transfer/transfer_link.h"

#include "transfer/transfer_context.h"
#include "base/code_page.h"
#include "base/error_report.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "config/port_name.h"
#include "transfer/character_output.h"
#include "transfer/line_session.h"
#include "transfer/port_access.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"
#include "transfer/line_report.h"

#include <QScopeGuard>
#include <sys/prctl.h>
#include <utility>

namespace {
// None and Other return empty text, which describe_open_failure takes as nothing to add.
QString problem_words(OpenProblem problem)
{
    switch (problem) {
    case OpenProblem::NotFound: return QStringLiteral("not found");
    case OpenProblem::Busy: return QStringLiteral("busy");
    case OpenProblem::NoPermission: return QStringLiteral("no permission");
    case OpenProblem::NotSerialDevice: return QStringLiteral("not a serial device");
    case OpenProblem::None:
    case OpenProblem::Other: break;
    }
    return QString();
}

// "Cannot Initialize: ttyUSB0 (busy: Device or resource busy)".
QString describe_open_failure(const QString& status, OpenProblem problem, const QString& error)
{
    const QString words = problem_words(problem);
    QString detail = error;
    // Example: problem NoPermission with error "Permission denied" does not contain "no
    // permission", so the detail becomes "no permission: Permission denied"; an empty error leaves
    // just the words.
    if (!words.isEmpty() && !error.contains(words, Qt::CaseInsensitive))
        detail = error.isEmpty() ? words : words + QStringLiteral(": ") + error;
    // When both the words and the error are empty, the status stands alone.
    return detail.isEmpty() ? status : status + QStringLiteral(" (") + detail + u')';
}
} // namespace

TransferLink::TransferLink(std::unique_ptr<SerialPort> port)
    : port_(std::move(port)), session_(std::make_unique<LineSession>())
{
    // The send sleeps for fractions of a millisecond between bytes; the default timer
    // slack would stretch each of those sleeps and leave the line idle.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    receive_end_timer.setInterval(1);
    mazatrol_handover_timer.setInterval(1);
    first_listing_timer.setInterval(10);
    end_of_file_timer.setInterval(1000);
    // A coarse timer may fire up to 5% early, which would end a receive while the
    // machine is still within its quiet time.
    end_of_file_timer.setTimerType(Qt::PreciseTimer);
    // The handlers capture this, which is why the destructor disconnects them before closing the
    // port.
    QObject::connect(&port_->open_signals, &PortOpenSignals::ready, [this] { port_ready(); });
    QObject::connect(&port_->open_signals, &PortOpenSignals::failed, [this](const QString& reason) { port_open_failed(reason); });
}

void TransferLink::bind(TransferContext& ctx)
{
    // ctx() goes through this pointer, so most methods need bind to have run.
    ctx_ = &ctx;
    session_->bind(ctx);
}

TransferLink::~TransferLink()
{
    // Disconnecting first means nothing the port emits while it closes reaches this link's
    // handlers.
    QObject::disconnect(&port_->open_signals, nullptr, nullptr, nullptr);
    QObject::disconnect(port_.get(), &SerialPort::rx_chars, nullptr, nullptr);
    QObject::disconnect(port_.get(), &SerialPort::cts_changed, nullptr, nullptr);
    QObject::disconnect(port_.get(), &SerialPort::line_closed, nullptr, nullptr);
    port_->close();
}

bool TransferLink::port_open() const
{
    return port_->is_open();
}

void TransferLink::close_port()
{
    // Cleared so that a ready or failed signal from the abandoned opening is ignored.
    awaiting_port_ = false;
    port_->close();
}

LineSettings TransferLink::format_line_settings() const
{
    const FormatCopy& c = ctx().copy;
    // Starting from the port's current settings keeps whatever the format does not set.
    LineSettings s = port_->settings();
    // Any rate goes to the port as it is; a port whose line cannot run at it refuses to open.
    s.baud = c.baud;
    // A value the format cannot mean leaves the port's own.
    if (c.data_bits == 7 || c.data_bits == 8)
        s.data_bits = c.data_bits;
    // Any other parity letter leaves the port's parity as it was.
    if (c.parity == u'E')
        s.parity = Parity::Even;
    else if (c.parity == u'N')
        s.parity = Parity::None;
    else if (c.parity == u'O')
        s.parity = Parity::Odd;
    if (c.stop_bits == 1 || c.stop_bits == 2)
        s.stop_bits = c.stop_bits;
    switch (c.handshake) {
    case Handshake::Software:
    case Handshake::None:
        s.flow.cts_out_flow = false;
        s.flow.dsr_out_flow = false;
        s.flow.dtr_control = DtrControl::Enable;
        s.flow.rts_control = RtsControl::Enable;
        s.flow.xon_xoff_out = false;
        s.flow.xon_xoff_in = false;
        s.flow.dsr_sensitivity = false;
        // None keeps transmitting after an XOFF; Software leaves both driver XON/XOFF flags off,
        // since the program reads them itself, and only asks a far end to hold on them.
        s.flow.tx_continue_on_xoff = c.handshake == Handshake::None;
        s.flow.far_end_xon_xoff = c.handshake == Handshake::Software;
        break;
    case Handshake::Hardware: s.flow = hardware_flow(s.flow); break;
    default: break; // 2, 5 and anything else leave the flow settings as they were
    }
    return s;
}

FlowSettings TransferLink::hardware_flow(FlowSettings flow)
{
    // Only CTS paces the output and RTS follows the driver's handshake; every XON/XOFF setting is
    // off.
    flow.cts_out_flow = true;
    flow.dsr_out_flow = false;
    flow.dtr_control = DtrControl::Disable;
    flow.rts_control = RtsControl::Handshake;
    flow.xon_xoff_out = false;
    flow.xon_xoff_in = false;
    flow.far_end_xon_xoff = false;
    return flow;
}

void TransferLink::apply_flow(const FlowSettings& flow)
{
    // Only the flow part changes; baud, framing and parity keep what the port already has.
    LineSettings s = port_->settings();
    s.flow = flow;
    port_->apply(s);
}

void TransferLink::raise_modem_lines()
{
    // The three handshakes that format_line_settings configures are the ones that raise both
    // lines.
    switch (ctx().copy.handshake) {
    case Handshake::Software:
    case Handshake::None:
    case Handshake::Hardware:
        port_->set_dtr(true);
        port_->set_rts(true);
        break;
    default: break; // 2 and 5 leave the lines as they were
    }
}

void TransferLink::reapply_format_settings()
{
    port_->apply(format_line_settings());
    raise_modem_lines();
}

bool TransferLink::configure_port()
{
    // Device and settings are set before open(), so the port opens with them rather than with
    // older ones.
    port_->set_device(port_device_path(ctx().copy.port));
    port_->apply(format_line_settings());
    const OpenResult opened = port_->open();
    open_problem_ = opened.problem;
    if (opened) {
        open_failure_.clear();
        // True only while the port is still reaching a far end; the modem lines are raised either
        // way.
        awaiting_port_ = port_->opening();
        raise_modem_lines();
        return true;
    }
    awaiting_port_ = false;
    report_open_failure(opened);
    return false;
}

void TransferLink::report_open_failure(const OpenResult& result)
{
    const QString& error = result.error;
    QString status;
    // A "not found" error gets a short status naming the port; any other failure shows the port
    // state, which for a closed port reads as cannot initialize.
    if (error.contains(QStringLiteral("not found"), Qt::CaseInsensitive)) {
        status = ui_text().serial_port_not_found + QStringLiteral(": ") + port_failure_name(ctx().copy.port);
        report_status(ctx(), status);
    } else {
        status = port_state_text();
        show_port_state();
    }
    // The status line keeps its short text; the reason goes with the failure.
    const OpenProblem problem = result.problem;
    open_failure_ = describe_open_failure(status, problem, error);
    // Permission advice goes on a second line of the failure text, after the short reason.
    if (problem == OpenProblem::NoPermission)
        open_failure_ += u'\n' + permission_advice(port_device_path(ctx().copy.port));
}

void TransferLink::port_ready()
{
    // The exchange tests and clears at once, so a second or late ready signal does nothing.
    if (!std::exchange(awaiting_port_, false))
        return;
    session_->port_ready();
    // Unless something else has been shown since.
    if (std::exchange(show_state_when_ready_, false) && ctx().session().shown_status() == status_before_ready_)
        show_port_state();
}

void TransferLink::port_open_failed(const QString& reason)
{
    if (!std::exchange(awaiting_port_, false))
        return;
    show_state_when_ready_ = false;
    open_problem_ = OpenProblem::Other;
    report_open_failure(OpenResult::failed(OpenProblem::Other, reason));
    TransferState& t = ctx().transfer;
    if (request_running_) {
        // The send runs further up this call stack: it stops at its next look, and
        // open_port_and_start_request then reports the failure as one that came at once.
        failed_during_request_ = true;
        t.cancel_requested = true;
        ctx().report_end(TransferOutcome::failed(open_failure_));
        return;
    }
    // Without tell_failure_ no notice or outcome is given; the failure stays in open_failure_ and
    // the status line.
    if (!tell_failure_)
        return;
    // A send that runs on its own stops at its next look; this outcome comes first.
    if (t.sending)
        t.cancel_requested = true;
    const bool armed = t.wait_for_xon || t.wait_for_cts;
    t.wait_for_xon = false;
    t.wait_for_cts = false;
    // A send armed on XON or CTS, or a receive, is called off here and its line freed before the
    // notice.
    if (armed || t.receiving) {
        t.receiving = false;
        free_line(ctx());
    }
    show_notice(ctx().host, open_failure_);
    ctx().report_end(TransferOutcome::failed(open_failure_));
}

void TransferLink::open_if_deferred()
{
    if (!open_deferred_)
        return;
    // A failure that comes at once is shown here; an opening still pending gets tell_failure_, so
    // port_open_failed shows its own failure later.
    if (!open_port_and_start_request())
        show_notice(ctx().host, open_failure_);
    else if (awaiting_port_)
        tell_failure_ = true;
}

bool TransferLink::open_port_and_start_request()
{
    open_deferred_ = false;
    // Closing first makes the device and settings set below take effect on a fresh open.
    if (port_->is_open())
        port_->close();
    switch (ctx().copy.handshake) {
    // Only Hardware watches CTS and only SoftwareVariant the event character; any other handshake
    // keeps the events already set.
    case Handshake::Software: set_monitor_events(EventBreak | EventLineError | EventRxChar); break;
    case Handshake::SoftwareVariant: set_monitor_events(EventBreak | EventLineError | EventRxChar | EventRxFlag); break;
    case Handshake::Hardware: set_monitor_events(EventBreak | EventCts | EventLineError | EventRxChar); break;
    default: break;
    }
    if (!configure_port())
        return false;

    TransferState& t = ctx().transfer;
    tell_failure_ = t.send_requested || t.receive_requested;
    // The guard restores the saved value on every return, so port_open_failed knows a failure came
    // while this call runs.
    const bool outer = std::exchange(request_running_, true);
    const auto request_done = qScopeGuard([&] { request_running_ = outer; });
    failed_during_request_ = false;
    t.line_closed.clear(); // the line is back
    if (t.send_requested) {
        t.wait_for_cts = false;
        t.send_requested = false;
        // The send goes back to the top of the program unless it is to start at the selection.
        if (!ctx().panel.select_start && !t.select_start_request)
            ctx().document.set_caret(1, 0);
        t.lines_started = 0;
        switch (ctx().copy.handshake) {
        case Handshake::None:
            t.clear_to_send = true;
            t.sending = true;
            // The send is first marked as going, then undone when the machine's start signal is
            // awaited: it then waits for XON with the flow shown as stopped.
            if (waits_for_start_signal(ctx())) {
                t.wait_for_xon = true;
                t.clear_to_send = false;
                t.sending = false;
                ctx().session().set_flow(false);
            } else {
                t.wait_for_xon = false;
                ctx().session().set_flow(true);
                punch(ctx());
            }
            break;
        case Handshake::Hardware: {
            t.clear_to_send = true;
            t.wait_for_xon = false;
            t.sending = false;
            // Hardware flow is put on again, whatever the port held, before the send looks at CTS.
            apply_flow(hardware_flow(port_->settings().flow));
            port_->set_dtr(true);
            t.wait_for_cts = waits_for_start_signal(ctx());
            // Drawn before the send runs: the send loop redraws it as CTS changes, and
            // the end of the transfer puts it back to idle.
            ctx().session().set_flow(!t.wait_for_cts);
            t.cts_shown = !t.wait_for_cts;
            if (!t.wait_for_cts) {
                t.sending = true;
                punch(ctx());
            }
            break;
        }
        case Handshake::Software: {
            t.clear_to_send = false;
            t.sending = false;
            port_->set_rts(true);
            port_->set_dtr(true);
            FlowSettings flow = port_->settings().flow;
            // The driver must not act on XON/XOFF itself, since the program reads them to pace the
            // send.
            flow.xon_xoff_out = false;
            flow.xon_xoff_in = false;
            apply_flow(flow);
            const bool waiting = waits_for_start_signal(ctx());
            ctx().session().set_flow(!waiting);
            if (waiting) {
                t.wait_for_xon = true;
            } else {
                t.clear_to_send = true;
                t.sending = true;
                t.wait_for_xon = false;
                punch(ctx());
            }
            break;
        }
        default:
            break; // the send starts only on the machine's start signal
        }
    } else if (t.reset_requested) {
        // A reset only clears its request; reopening the port above is all it needs.
        t.reset_requested = false;
    } else if (t.receive_requested) {
        t.receive_requested = false;
        t.sending = false;
        report_status(ctx(), is_mazatrol_file_type(ctx().copy.file_type) ? ui_text().waiting_to_receive
                                                                        : ui_text().waiting_for_data);
        port_->set_dtr(true);
        // Software raises RTS as well, which a receive with any other handshake leaves as it was.
        if (ctx().copy.handshake == Handshake::Software) {
            port_->set_rts(true);
            port_->set_dtr(true);
        }
    }
    // False when port_open_failed ran during this call, even though configure_port succeeded; the
    // flag is cleared for the next request.
    return !std::exchange(failed_during_request_, false);
}

QString TransferLink::port_state_text() const
{
    if (port_->is_open())
        return port_ready_name(ctx().copy.port) + u' ' + ui_text().ready;
    return ui_text().cannot_initialize + QStringLiteral(": ") + port_failure_name(ctx().copy.port);
}

void TransferLink::show_port_state()
{
    // While the port is still opening, the ready text is held back until port_ready, and shown
    // then only if the status has not changed meanwhile.
    if (awaiting_port_) {
        // "Ready" only once it is; a failure shows itself.
        show_state_when_ready_ = true;
        status_before_ready_ = ctx().session().shown_status();
        return;
    }
    show_state_when_ready_ = false;
    emit port_state_showing();
    report_status(ctx(), port_state_text());
}

int TransferLink::port_number() const
{
    return ctx().copy.port.number;
}

void TransferLink::set_port_num(int n)
{
    ctx().copy.port = PortId{n, QString()};
    port_->set_device(port_device_path(ctx().copy.port));
}

void TransferLink::set_monitor_events(unsigned events)
{
    port_->set_monitor_events(events);
}

int TransferLink::write_string(const QByteArray& bytes)
{
    port_->write(bytes.constData(), bytes.size());
    // Returns 0 whatever the port did with the bytes.
    return 0;
}

int TransferLink::write_string(const QString& text)
{
    return write_string(code_page::encode(text));
}

void TransferLink::write_bytes(const char* data, qsizetype size)
{
    port_->write(data, size);
}

int TransferLink::write_char(char byte)
{
    port_->write(&byte, 1);
    return 0;
}

int TransferLink::write_char(QChar ch)
{
    // The code page value is narrowed to one byte before it is written.
    return write_char(static_cast<char>(code_page::from_unicode(ch)));
}

void TransferLink::purge_read()
{
    port_->purge_read();
}

void TransferLink::purge_read_write()
{
    port_->purge_read_write();
}
