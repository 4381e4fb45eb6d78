#include "transfer/send_engine.h"

#include "transfer/transfer_context.h"
#include "base/code_page.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "transfer/character_output.h"
#include "transfer/line_closed.h"
#include "transfer/line_session.h"
#include "transfer/serial_port.h"
#include "transfer/line_report.h"

QByteArray expand_after_string(const QByteArray& text)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            out.append(text[i]);
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf('>', i + 1);
        bool ok = false;
        const int value = close > i ? text.mid(i + 1, close - i - 1).toInt(&ok) : 0;
        if (!ok) {
            // Not an escape after all: the "<" goes out as it stands.
            out.append('<');
            ++i;
            continue;
        }
        out.append(static_cast<char>(value & 0xFF));
        i = close + 1;
    }
    return out;
}

int caret_line(const TransferContext& ctx)
{
    return ctx.document.caret_line();
}

void get_editor_line(const TransferContext& ctx, int n, QByteArray& text)
{
    if (n >= 1 && n <= ctx.document.line_count())
        text = ctx.document.line_bytes(n);
}

void finished_sending(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    t.sending = false;
    ctx.session().program_ended();
    set_transfer_lock(ctx, false);
    const QString status = t.cancel_requested ? send_stopped_text(t) : ui_text().finished_sending;
    // A port that failed after the send started has said why on the status line and
    // ended the transfer as failed; the send's own stop keeps that text.
    if (ctx.link.open_failure().isEmpty())
        report_status(ctx, status);
    free_line(ctx);
    t.select_start_request = false;
    // In a Mazatrol format the line engine finds the editor empty and ends at once;
    // the block exchange reports the real end.
    if (is_mazatrol_file_type(ctx.copy.file_type))
        return;
    if (!t.line_closed.isEmpty())
        ctx.report_end(TransferOutcome::failed(status));
    else
        ctx.report_end(t.cancel_requested ? TransferOutcome::cancelled() : TransferOutcome::finished());
}

quint64 queue_line_to_send(TransferContext& ctx, const QByteArray& line)
{
    return ctx.session().queue_line(line, !ctx.transfer.script_punch);
}

void punch(TransferContext& ctx)
{
    ctx.session().run_program();
}

namespace {

// A character the wire's code page has no byte for would go out as "?" and change the
// program without a word. Such a program is not sent: the operator is told the line
// and fixes it. True when the send is refused.
bool refuse_unencodable_program(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    const int start = (ctx.panel.select_start || t.select_start_request) ? caret_line(ctx) : 1;
    QString character;
    const int line = ctx.document.first_unencodable_line(&character, start);
    if (line == 0)
        return false;
    const QString text = QStringLiteral("Cannot send the program. Line %1 holds \"%2\", which Windows-1252 cannot "
                                        "carry to the machine; nothing was sent.")
                             .arg(line)
                             .arg(character);
    t.send_requested = false;
    free_line(ctx);
    ctx.document.set_caret(line, 0);
    show_error(ctx.host, text);
    ctx.report_end(TransferOutcome::failed(text));
    return true;
}

} // namespace

void begin_send(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    ctx.link.end_of_file_timer.stop();
    t.select_start_request = false;
    const bool mazatrol = is_mazatrol_file_type(ctx.copy.file_type);
    if (!mazatrol) {
        const int lines = ctx.document.line_count();
        if (lines == 0 || (lines == 1 && ctx.document.line_utf8(1).empty()))
            return;
    } else if (!ctx.transfer_events.prepare_exchange_send()) {
        return;
    }
    ctx.session().take_format(TransferDirection::Send);
    set_transfer_lock(ctx, true);
    t.after_send = true;
    t.first_line = true;
    t.last_line = false;
    t.cancel_requested = false;
    // What the machine sent before belongs to no program that is on its way now.
    t.rx_line.clear();
    t.percent_seen = false;
    t.end_mark_line = false;
    t.idle_punch = TransferState::IdlePunch::None;
    t.quiet_end = false;
    t.ignored_bytes = 0;
    hold_line(ctx);
    t.send_requested = true;
    t.wait_for_xon = false;
    ctx.transfer_events.announce_send_start([&ctx] { send_after_start_script(ctx); });
}

void send_after_start_script(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    const bool mazatrol = is_mazatrol_file_type(ctx.copy.file_type);
    // Reset (or the script itself) ended the send while its start script ran: the
    // port keeps the state Reset gave it, and nothing is armed.
    if (t.cancel_requested && !t.send_requested)
        return;
    if (!mazatrol && refuse_unencodable_program(ctx))
        return;
    ctx.link.close_port();
    const bool opened = ctx.link.open_port_and_start_request();
    if (opened) {
        if (waits_for_start_signal(ctx))
            arm_wait_for_signal(ctx);
        if (mazatrol)
            ctx.transfer_events.announce_exchange_send_armed(); // the line engine found the editor empty; the control drives now
    } else {
        ctx.link.show_port_state();
        // The operator asked for this send: tell them why the port would not open.
        show_notice(ctx.host, ctx.link.open_failure());
        ctx.report_end(TransferOutcome::failed(ctx.link.open_failure()));
    }
}

void reset_transfer(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    ctx.link.end_of_file_timer.stop();
    t.select_start_request = false;
    t.after_send = false;
    t.cancel_requested = true;
    t.reset_requested = true;
    t.idle_punch = TransferState::IdlePunch::None;
    // An armed send is disarmed now rather than left to meet its start signal: the
    // operator sees it cancelled at once, and a DC1 or CTS rise later sends nothing.
    const bool disarmed = !t.sending && (t.wait_for_xon || t.wait_for_cts);
    t.wait_for_xon = false;
    t.wait_for_cts = false;
    if (is_mazatrol_file_type(ctx.copy.file_type))
        ctx.transfer_events.announce_exchange_reset();
    t.receiving = false;
    // What a running send already handed on must not reach the machine after Reset
    // either: a device server or a driver may still hold some of it.
    if (t.sending)
        ctx.link.purge_read_write();
    if (!t.sending) {
        ctx.link.close_port();
        ctx.link.open_port_and_start_request();
    }
    ctx.link.show_port_state();
    if (disarmed && !is_mazatrol_file_type(ctx.copy.file_type) && ctx.link.port_open())
        report_status(ctx, ui_text().send_cancelled);
    free_line(ctx);
    ctx.report_end(TransferOutcome::cancelled());
    // A send that was going out stops now, with its own last word on the status line.
    ctx.session().kick();
}
