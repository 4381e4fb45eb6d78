#include "transfer/receive_engine.h"

#include "transfer/line_session.h"

#include "transfer/transfer_context.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "transfer/character_output.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"
#include "transfer/line_report.h"

#include <utility>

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
    return ctx.transfer_events.take_exchange_char(byte);
}

void show_receiving(TransferContext& ctx)
{
    report_status(ctx, ui_text().receiving_data);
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
    if (!ctx.copy.input_filter.isEmpty() && ctx.transfer_events.filters_input()) {
        ctx.session().filter_received_line(line);
        return;
    }
    store_filtered_line(ctx, line);
}

void store_filtered_line(TransferContext& ctx, QByteArray text)
{
    ctx.transfer.first_line = false;
    if (ctx.panel.strip_blank_lines)
        text = trimmed_line(text);
    if (!ctx.panel.strip_blank_lines || !text.isEmpty()) {
        ctx.document.append_line_bytes(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        ctx.document.set_caret(ctx.document.line_count(), 0);
    }
    if (ctx.panel.after_receive_timer)
        ctx.link.end_of_file_timer.start();
}

namespace {

using IdlePunch = TransferState::IdlePunch;

bool editor_is_empty(const ProgramDocument& document)
{
    return document.empty() || (document.line_count() == 1 && document.line_utf8(1).empty());
}

// A send runs, or waits for its start signal: the editor holds the program going out.
bool send_side(const TransferState& t)
{
    return t.sending || t.wait_for_xon || t.wait_for_cts;
}

// The first text of a punch that came while no Receive runs: decides where it goes.
void idle_punch_begins(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    if (t.receiving || t.idle_punch != IdlePunch::None)
        return;
    if (editor_is_empty(ctx.document)) {
        // As a Receive would: a new program with no file name, whose first "%" opens it.
        t.idle_punch = IdlePunch::Storing;
        t.percent_seen = false;
        ctx.document.clear();
        ctx.document.set_file_path(QString());
        return;
    }
    if (t.quiet_end && ctx.document.file_path().isEmpty()) {
        t.idle_punch = IdlePunch::Storing; // the rest of the program that paused
        return;
    }
    t.idle_punch = IdlePunch::Refused;
    t.percent_seen = false;
    // Right after a send an echoing control's tail lands here; that is no news.
    if (!t.after_send)
        report_status(ctx, ui_text().punch_not_stored);
}

// A whole line from the machine, unless it belongs to a punch that is kept out of the
// editor.
void store_received_line(TransferContext& ctx, const QByteArray& line, bool mazatrol)
{
    TransferState& t = ctx.transfer;
    if (!mazatrol && !t.receiving && t.idle_punch != IdlePunch::Storing) {
        // Refused: the quiet time still ends the punch, as it would a stored one.
        if (ctx.panel.after_receive_timer)
            ctx.link.end_of_file_timer.start();
        return;
    }
    receive_line_intake(ctx, line);
}

// During a send the machine's bytes steer it and are never stored: an echoing control
// or a stray punch must not grow the program going out.
void take_bytes_during_send(TransferContext& ctx, const QByteArray& bytes)
{
    TransferState& t = ctx.transfer;
    for (const char byte : bytes) {
        if (t.cancel_requested)
            return;
        if (byte == kDC1 || byte == kDC3)
            apply_flow_byte(ctx, byte);
        else
            ++t.ignored_bytes;
    }
}

// One byte of the Mazatrol exchange; true when the rest of the read is to be dropped.
// LF keeps its plain-text handling, as before.
bool take_mazatrol_byte(TransferContext& ctx, char byte)
{
    switch (byte) {
    case kEOT:
        return !ctx.transfer_events.end_exchange_message();
    default:
        return !take_mazatrol_char(ctx, byte);
    }
}

} // namespace

void finish_receiving(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    const bool mazatrol = is_mazatrol_file_type(ctx.copy.file_type);
    set_transfer_lock(ctx, false);
    t.last_line = true;
    if (!t.rx_line.isEmpty()) {
        const QByteArray line = t.rx_line;
        t.rx_line.clear();
        store_received_line(ctx, line, mazatrol);
    }
    const IdlePunch idle = std::exchange(t.idle_punch, IdlePunch::None);
    t.end_mark_line = false;
    if (!t.sending) {
        // A receive that brought nothing has nothing to save: an old file must not be
        // replaced by an empty one.
        const bool nothing = ctx.document.empty() && (t.receiving || idle == IdlePunch::Storing);
        if (t.after_send)
            t.after_send = false;
        else if (!t.receiving && idle == IdlePunch::Refused)
            report_status(ctx, ui_text().punch_not_stored);
        else if (nothing)
            report_status(ctx, ui_text().nothing_received);
        else
            report_receive_finished(ctx);
        free_line(ctx);
        const bool was_receiving = std::exchange(t.receiving, false);
        ctx.report_end(was_receiving && nothing ? TransferOutcome::failed(ui_text().nothing_received)
                                                : TransferOutcome::finished());
    } else {
        finished_sending(ctx);
    }
    t.sending = false;
}

void end_of_file_timeout(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    ctx.link.end_of_file_timer.stop();
    const bool stored = t.receiving || t.idle_punch == TransferState::IdlePunch::Storing;
    finish_receiving(ctx);
    // The machine may only have paused: what it sends next goes on with this program.
    t.quiet_end = stored && !ctx.document.empty();
}

void receive_end_timeout(TransferContext& ctx)
{
    ctx.link.receive_end_timer.stop();
    ctx.transfer.cancel_requested = true;
    ctx.transfer.quiet_end = false;
    // The program is closed: the next one opens with its own first "%".
    ctx.transfer.percent_seen = false;
    finish_receiving(ctx);
}

namespace {

// Plain text and the Mazatrol exchange's messages, while no send runs. False when a
// cancel came meanwhile: the rest of the read is left alone.
bool take_text_bytes(TransferContext& ctx, const QByteArray& bytes)
{
    TransferState& t = ctx.transfer;
    const bool mazatrol = is_mazatrol_file_type(ctx.copy.file_type);
    for (const char byte : bytes) {
        if (t.cancel_requested)
            return false;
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
        case kETX:
        case kEOT:
            if (mazatrol) {
                // No end mark inside the block exchange: it would cut a Mazatrol receive short.
                if (take_mazatrol_byte(ctx, byte))
                    return true;
                continue;
            }
            if (byte != kDC4)
                continue;
            idle_punch_begins(ctx);
            end_mark = true;
            break;
        case kLF:
            if (!mazatrol)
                idle_punch_begins(ctx);
            if (t.rx_status_pending) {
                t.rx_status_pending = false;
                show_receiving(ctx);
            }
            // Lines that come during a send are not stored. The line end of the end
            // mark's own line ends no further line.
            if (!t.sending && (!std::exchange(t.end_mark_line, false) || !t.rx_line.isEmpty())) {
                const QByteArray line = t.rx_line;
                t.rx_line.clear();
                store_received_line(ctx, line, mazatrol);
            }
            t.rx_line.clear();
            continue;
        default:
            if (mazatrol) {
                // "%" is text inside a message, not an end mark.
                if (take_mazatrol_byte(ctx, byte))
                    return true;
                continue;
            }
            idle_punch_begins(ctx);
            t.end_mark_line = false;
            t.rx_line.append(byte);
            if (t.rx_line.size() >= kMaxReceivedLine) {
                // A line that never ends is stored in pieces rather than held whole.
                const QByteArray piece = t.rx_line;
                t.rx_line.clear();
                store_received_line(ctx, piece, mazatrol);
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
                store_received_line(ctx, line, mazatrol);
            }
            t.end_mark_line = true;
            t.last_line = true;
            if (!t.sending)
                start_finish_timer(ctx);
        }
    }
    return true;
}

} // namespace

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
    if (!is_mazatrol_file_type(ctx.copy.file_type) && send_side(t)) {
        take_bytes_during_send(ctx, bytes);
        return;
    }
    if (bytes.size() > kXoffReadSize && !t.sending) {
        t.xoff_sent = true;
        send_xoff(ctx);
    }
    if (!take_text_bytes(ctx, bytes))
        return;
    if (t.xoff_sent && !t.sending) {
        ctx.link.write_char(kDC1);
        t.xoff_sent = false;
    }
}

void begin_receive(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    t.select_start_request = false;
    ctx.session().take_format(TransferDirection::Receive);
    if (is_mazatrol_file_type(ctx.copy.file_type)) {
        ctx.link.mazatrol_handover_timer.stop();
        t.wait_for_xon = false;
        ctx.transfer_events.announce_exchange_receive();
        return;
    }
    // Unsaved text has been asked about by whoever pressed Receive; from here on the
    // editor's text makes way for the program that comes in.
    ctx.document.set_file_path(QString());
    set_transfer_lock(ctx, true);
    ctx.link.mazatrol_handover_timer.stop();
    t.after_send = false;
    t.first_line = true;
    t.last_line = false;
    t.xoff_sent = false;
    t.percent_seen = false;
    t.rx_status_pending = true;
    t.rx_line.clear();
    t.end_mark_line = false;
    t.idle_punch = TransferState::IdlePunch::None;
    t.quiet_end = false;
    ctx.document.clear_program();
    t.sending = false;
    t.reset_requested = false;
    t.receive_requested = true;
    ctx.link.close_port();
    ctx.link.open_port_and_start_request();
    t.receiving = ctx.link.port_open();
    t.cancel_requested = false;
    ctx.session().set_flow(true);
    hold_line(ctx);
    ctx.transfer_events.announce_receive_start([&ctx] { receive_after_start_script(ctx); });
}

void receive_after_start_script(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    if (t.receive_requested) {
        t.receive_requested = false;
        report_status(ctx, ui_text().waiting_for_data);
        ctx.link.purge_read_write();
        SerialPort& port = ctx.link.port();
        port.set_dtr(true);
        if (ctx.copy.handshake == Handshake::SoftwareVariant) {
            port.set_rts(true);
            port.set_dtr(true);
        } else if (ctx.copy.handshake == Handshake::Software) {
            ctx.link.reapply_format_settings();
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
