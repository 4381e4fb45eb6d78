#include "transfer/receive_engine.h"

#include "transfer/transfer_context.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "transfer/character_output.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"

namespace {

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kNUL = 0x00;
constexpr char kESC = 0x1B;
constexpr char kETX = 0x03;
constexpr char kEOT = 0x04;

bool is_blank_or_control(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

QByteArray trimmed_line(const QByteArray& line)
{
    qsizetype b = 0, e = line.size();
    while (b < e && is_blank_or_control(line[b]))
        ++b;
    while (e > b && is_blank_or_control(line[e - 1]))
        --e;
    return line.mid(b, e - b);
}

// A character of a Mazatrol message; false when the rest of the read is to be dropped.
bool take_mazatrol_char(TransferContext& ctx, char byte)
{
    return !ctx.hooks.mazatrol_take_char || ctx.hooks.mazatrol_take_char(byte);
}

void show_receiving(TransferContext& ctx)
{
    ctx.form.show_status(ui_text().receiving_data);
}

} // namespace

void send_xoff(TransferContext& ctx)
{
    ctx.link.write_char(kDC3);
}

void start_finish_timer(TransferContext& ctx)
{
    ctx.link.receive_end_timer.start();
}

void receive_line_intake(TransferContext& ctx, const QByteArray& line)
{
    if (ctx.panel.after_receive_timer)
        ctx.link.end_of_file_timer.stop();
    QByteArray text = line;
    if (!ctx.copy.input_filter.isEmpty())
        text = ctx.hooks.input_filter ? ctx.hooks.input_filter(line) : line;
    ctx.transfer.first_line = false;
    if (ctx.panel.strip_blank_lines)
        text = trimmed_line(text);
    if (!ctx.panel.strip_blank_lines || !text.isEmpty()) {
        ctx.document.append_line_bytes(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        ctx.form.set_caret_line(ctx.document.line_count());
    }
    if (ctx.panel.after_receive_timer)
        ctx.link.end_of_file_timer.start();
}

void finish_receiving(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    ctx.form.set_editor_editable(true);
    t.last_line = true;
    if (!t.rx_line.isEmpty()) {
        const QByteArray line = t.rx_line;
        t.rx_line.clear();
        receive_line_intake(ctx, line);
    }
    if (!t.sending) {
        if (t.after_send)
            t.after_send = false;
        else
            ctx.form.show_receive_finished();
        ctx.form.enable_buttons();
        t.receiving = false;
        ctx.report_end(TransferOutcome::finished());
    } else {
        finished_sending(ctx);
    }
    t.sending = false;
}

void end_of_file_timeout(TransferContext& ctx)
{
    ctx.link.end_of_file_timer.stop();
    finish_receiving(ctx);
}

void receive_end_timeout(TransferContext& ctx)
{
    ctx.link.receive_end_timer.stop();
    ctx.transfer.cancel_requested = true;
    finish_receiving(ctx);
}

void on_port_bytes(TransferContext& ctx, int)
{
    TransferState& t = ctx.transfer;
    SerialPort& port = ctx.link.port();
    if (t.cancel_requested) {
        ctx.link.purge_read();
        return;
    }
    const QByteArray bytes = port.read_all();
    if (bytes.isEmpty())
        return;
    if (bytes.size() > kXoffReadSize && !t.sending) {
        t.xoff_sent = true;
        send_xoff(ctx);
    }
    const bool mazatrol = is_mazatrol_file_type(ctx.copy.file_type);
    bool drop_rest = false;
    for (const char byte : bytes) {
        if (drop_rest)
            break;
        if (t.cancel_requested)
            return;
        bool end_mark = false;
        switch (byte) {
        case kCR:
        case kNUL:
        case kESC:
            continue;
        case kDC1:
        case kDC3:
            // Never stored. With the hardware handshake the rest of the read is still
            // taken in: stopping here would lose it and leave a throttled machine stopped.
            apply_flow_byte(ctx, byte);
            continue;
        case kDC2:
            show_receiving(ctx);
            continue;
        case kDC4:
            if (mazatrol) {
                // No end mark inside the block exchange: it would cut a Mazatrol receive short.
                drop_rest = !take_mazatrol_char(ctx, byte);
                continue;
            }
            end_mark = true;
            break;
        case kETX:
        case kEOT:
            if (!mazatrol)
                continue;
            if (byte == kEOT)
                drop_rest = ctx.hooks.mazatrol_end_of_message && !ctx.hooks.mazatrol_end_of_message();
            else
                drop_rest = !take_mazatrol_char(ctx, byte);
            continue;
        case kLF:
            if (t.rx_status_pending) {
                t.rx_status_pending = false;
                show_receiving(ctx);
            }
            if (!t.sending) {
                const QByteArray line = t.rx_line;
                t.rx_line.clear();
                receive_line_intake(ctx, line);
            }
            t.rx_line.clear();
            continue;
        default:
            if (mazatrol) {
                // "%" is text inside a message, not an end mark.
                drop_rest = !take_mazatrol_char(ctx, byte);
                continue;
            }
            t.rx_line.append(byte);
            if (t.rx_line.size() >= kMaxReceivedLine && !mazatrol) {
                // A line that never ends is stored in pieces rather than held whole;
                // during a send it would be thrown away at its LF anyway.
                const QByteArray piece = t.rx_line;
                t.rx_line.clear();
                if (!t.sending)
                    receive_line_intake(ctx, piece);
            }
            if (byte == '%') {
                if (t.percent_seen)
                    end_mark = true;
                else
                    t.percent_seen = true;
            }
            break;
        }
        if (end_mark) {
            ctx.link.end_of_file_timer.stop();
            if (!t.rx_line.isEmpty()) {
                const QByteArray line = t.rx_line;
                t.rx_line.clear();
                receive_line_intake(ctx, line);
            }
            t.last_line = true;
            if (!t.sending)
                start_finish_timer(ctx);
        }
    }
    if (t.xoff_sent && !t.sending) {
        ctx.link.write_char(kDC1);
        t.xoff_sent = false;
    }
}

void begin_receive(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    t.select_start_request = false;
    if (is_mazatrol_file_type(ctx.copy.file_type)) {
        ctx.link.mazatrol_handover_timer.stop();
        t.wait_for_xon = false;
        if (ctx.hooks.start_mazatrol_receive)
            ctx.hooks.start_mazatrol_receive();
        return;
    }
    // The question comes before anything changes: Cancel leaves the editor, its lock
    // and the file name as they were, and Yes saves under the file's own name.
    const int answer = ctx.form.ask_save_text();
    if (answer == AnswerCancel)
        return;
    if (answer == AnswerYes) {
        ctx.form.run_save_action();
        return;
    }
    ctx.form.set_current_file(QString());
    ctx.form.set_editor_editable(false);
    ctx.link.mazatrol_handover_timer.stop();
    t.after_send = false;
    t.first_line = true;
    t.last_line = false;
    t.xoff_sent = false;
    t.percent_seen = false;
    t.rx_status_pending = true;
    t.rx_line.clear();
    ctx.form.clear_editor();
    t.sending = false;
    t.reset_requested = false;
    t.receive_requested = true;
    ctx.link.comm_close();
    ctx.link.comm_open();
    t.receiving = ctx.link.comm_active();
    t.cancel_requested = false;
    ctx.form.set_flow_indicator(true);
    ctx.form.disable_buttons();
    if (ctx.hooks.receive_started)
        ctx.hooks.receive_started();
    if (t.receive_requested) {
        t.receive_requested = false;
        ctx.form.show_status(ui_text().waiting_for_data);
        ctx.link.purge_read_write();
        SerialPort& port = ctx.link.port();
        port.set_dtr(true);
        if (ctx.copy.handshake == Handshake::SoftwareVariant) {
            port.set_rts(true);
            port.set_dtr(true);
        } else if (ctx.copy.handshake == Handshake::Software) {
            ctx.link.comm_settings_when_open();
            port.set_rts(true);
            port.set_dtr(true);
        }
    }
    if (ctx.panel.after_receive_timer)
        ctx.link.end_of_file_timer.setInterval(ctx.copy.auto_receive_seconds * 1000);
    if (!t.receiving) {
        show_notice(ctx.host, ctx.link.open_failure());
        ctx.report_end(TransferOutcome::failed(ctx.link.open_failure()));
    }
}
