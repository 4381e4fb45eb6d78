#include "transfer/send_engine.h"

#include "transfer/transfer_context.h"
#include "base/code_page.h"
#include "base/ui_text.h"
#include "transfer/character_output.h"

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
    ctx.form.set_editor_editable(true);
    ctx.form.show_status(t.cancel_requested ? ui_text().send_cancelled : ui_text().finished_sending);
    ctx.form.enable_buttons();
    t.select_start_request = false;
    // In a Mazatrol format the line engine finds the editor empty and ends at once;
    // the block exchange reports the real end.
    if (!is_mazatrol_file_type(ctx.copy.file_type))
        ctx.report_end(t.cancel_requested ? TransferOutcome::cancelled() : TransferOutcome::finished());
}

int punch_line_main(TransferContext& ctx, const QByteArray& line)
{
    TransferState& t = ctx.transfer;
    QByteArray out = line;
    if (!t.script_punch && !ctx.copy.output_filter.isEmpty()) {
        out = ctx.hooks.output_filter ? ctx.hooks.output_filter(line) : line;
        if (ctx.panel.strip_blank_lines && out.isEmpty()) {
            t.first_line = false;
            return 0;
        }
    }
    const int result = punch_line_chars(ctx, out);
    t.first_line = false;
    return result;
}

void punch(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    t.sending = true;
    const int start = (ctx.panel.select_start || t.select_start_request) ? caret_line(ctx) : 1;
    const int count = ctx.document.line_count();
    if (count == 0) {
        finished_sending(ctx);
        return;
    }
    for (t.current_line = start; t.current_line <= count;) {
        if (t.current_line == count)
            t.last_line = true;
        if (t.cancel_requested) {
            finished_sending(ctx);
            return;
        }
        ctx.form.set_caret_line(t.current_line);
        ctx.report_progress(t.current_line, count);
        QByteArray line;
        get_editor_line(ctx, t.current_line, line);
        if (ctx.panel.strip_blank_lines && line.isEmpty()) {
            ++t.current_line;
            continue;
        }
        pump_during_send(ctx);
        if (punch_line_main(ctx, line) == 1) {
            finished_sending(ctx);
            return;
        }
        ++t.current_line;
    }
    if (!ctx.panel.after_string.isEmpty())
        ctx.link.write_string(expand_after_string(code_page::encode(ctx.panel.after_string)));
    finished_sending(ctx);
}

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
    } else if (!ctx.hooks.prepare_mazatrol_send || !ctx.hooks.prepare_mazatrol_send()) {
        return;
    }
    ctx.form.set_editor_editable(false);
    t.after_send = true;
    t.first_line = true;
    t.last_line = false;
    t.cancel_requested = false;
    ctx.form.disable_buttons();
    t.send_requested = true;
    t.wait_for_xon = false;
    if (ctx.hooks.send_starting)
        ctx.hooks.send_starting();
    // Reset (or the script itself) ended the send while its start script ran: the
    // port keeps the state Reset gave it, and nothing is armed.
    if (t.cancel_requested && !t.send_requested)
        return;
    ctx.link.comm_close();
    const bool opened = ctx.link.comm_open();
    if (opened) {
        if (ctx.panel.wait_for_signal)
            arm_wait_for_signal(ctx);
        if (mazatrol && ctx.hooks.mazatrol_send_armed)
            ctx.hooks.mazatrol_send_armed(); // the line engine found the editor empty; the control drives now
    } else {
        ctx.link.comm_ready();
        ctx.report_end(TransferOutcome::failed(ctx.link.port_state_text()));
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
    if (is_mazatrol_file_type(ctx.copy.file_type) && ctx.hooks.mazatrol_reset)
        ctx.hooks.mazatrol_reset();
    t.receiving = false;
    if (!t.sending) {
        ctx.link.comm_close();
        ctx.link.comm_open();
    }
    ctx.link.comm_ready();
    ctx.form.enable_buttons();
    ctx.report_end(TransferOutcome::cancelled());
}
