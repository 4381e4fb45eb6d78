#include "transfer/character_output.h"

#include "transfer/transfer_context.h"
#include "base/host.h"
#include "base/ui_text.h"
#include "transfer/line_closed.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"

#include <chrono>
#include <thread>

namespace {

qint64 now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long a wait for the machine sleeps in the event loop before looking again.
// Any event (bytes from the machine, a click, a timer) ends it sooner.
constexpr int held_wait_ms = 50;
// CTS is polled, not signalled, on some drivers.
constexpr int cts_wait_ms = 10;
constexpr qint64 pump_interval_ns = 200'000;
constexpr qint64 short_wait_limit_ns = 2'000'000;

// Waits about `wait_ns`: a long wait in the event loop, which any event ends sooner; a
// short one asleep, then a look at the events.
void sleep_or_pump(TransferContext& ctx, qint64 wait_ns)
{
    if (wait_ns >= short_wait_limit_ns) {
        ctx.host.wait_for_events(static_cast<int>(wait_ns / 1'000'000));
    } else {
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait_ns));
        pump_during_send(ctx);
    }
}

// When the send has to wait for the line anyway, it waits until this many bytes may
// go and writes them at once: half the wake-ups and system calls per byte, while the
// modelled line still holds two bytes, so it does not run dry during the sleep.
constexpr qsizetype burst_bytes = 2;

// How many bytes the line could take now: the wire model has room for them, and the
// driver's queue stays within kMaxQueuedBytes. Waits, and returns 0, when it has none.
qsizetype wire_room(TransferContext& ctx)
{
    SerialPort& port = ctx.link.port();
    const WirePacer& pacer = ctx.transfer.pacer;
    const qint64 now = now_ns();
    const qint64 byte_ns = byte_time_ns(ctx);
    const qsizetype room = pacer.room(now, byte_ns);
    if (room == 0) {
        sleep_or_pump(ctx, pacer.wait_ns(now, byte_ns, burst_bytes));
        return 0;
    }
    const qsizetype queued = port.output_queue();
    if (queued < kMaxQueuedBytes)
        return std::min(room, kMaxQueuedBytes - queued);
    if (port.cts_hold()) {
        // On the program's last line the driver holds the bytes until CTS comes back.
        if (ctx.transfer.last_line)
            return 1;
        ctx.host.wait_for_events(cts_wait_ms);
        return 0;
    }
    // Sleep until about one byte is left, so the line never runs dry while we top it up.
    sleep_or_pump(ctx, (queued - 1) * byte_ns);
    return 0;
}

void report_cancelled(TransferContext& ctx)
{
    ctx.form.show_status(send_stopped_text(ctx.transfer));
    ctx.form.enable_buttons();
}

} // namespace

qint64 byte_time_ns(TransferContext& ctx)
{
    const FormatCopy& c = ctx.copy;
    const int bits = 1 + c.data_bits + (c.parity == u'N' ? 0 : 1) + c.stop_bits;
    const int baud = std::max(1, ctx.link.port().baud_rate());
    return 1'000'000'000LL * bits / baud;
}

void pump_during_send(TransferContext& ctx, bool force)
{
    const qint64 now = now_ns();
    if (!force && now - ctx.transfer.last_pump_ns < pump_interval_ns)
        return;
    ctx.transfer.last_pump_ns = now;
    ctx.form.process_messages();
}

void start_sending(TransferContext& ctx)
{
    ctx.form.show_status(ui_text().sending_data);
}

bool check_cts(TransferContext& ctx)
{
    return !ctx.link.port().cts_hold();
}

bool check_xon(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    if (ctx.copy.handshake == Handshake::Hardware || t.cancel_requested)
        return t.clear_to_send;
    SerialPort& port = ctx.link.port();
    if (port.bytes_available() == 0)
        return t.clear_to_send;
    const QByteArray bytes = port.read_all();
    t.ignored_bytes += bytes.size() - bytes.count(kDC1) - bytes.count(kDC3);
    const qsizetype last_xon = bytes.lastIndexOf(kDC1);
    const qsizetype last_xoff = bytes.lastIndexOf(kDC3);
    if (last_xon < 0 && last_xoff < 0)
        return t.clear_to_send;
    t.clear_to_send = last_xoff < last_xon;
    ctx.form.set_flow_indicator(t.clear_to_send);
    return t.clear_to_send;
}

void character_delay(TransferContext& ctx)
{
    if (ctx.copy.punch_wait > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ctx.copy.punch_wait));
}

int punch_line_chars(TransferContext& ctx, QByteArray line)
{
    TransferState& t = ctx.transfer;
    const qsizetype dollar = line.indexOf('$');
    const qsizetype percent = line.indexOf('%');
    if (dollar >= 0 && percent >= 0 && dollar < percent)
        line.insert(percent, QByteArray(8, '\0'));
    line.append("\r\n");

    if (++t.lines_started == 2)
        start_sending(ctx);

    const Handshake hs = ctx.copy.handshake;
    for (qsizetype at = 0; at < line.size();) {
        qsizetype burst = 0;
        for (;;) {
            if (t.cancel_requested) {
                report_cancelled(ctx);
                return 0;
            }
            if (is_hardware_handshake(hs)) {
                t.clear_to_send = check_cts(ctx);
                if (t.clear_to_send != t.cts_shown)
                    ctx.form.set_flow_indicator(t.clear_to_send);
                t.cts_shown = t.clear_to_send;
                // On the last line a held CTS no longer holds the program back: its
                // bytes go to the driver, which sends them when CTS comes back.
                if (!t.clear_to_send && !t.last_line) {
                    ctx.host.wait_for_events(cts_wait_ms);
                    continue;
                }
            }
            if (is_software_handshake(hs))
                check_xon(ctx);
            for (;;) {
                if (t.cancel_requested) {
                    report_cancelled(ctx);
                    return 1;
                }
                if (t.clear_to_send || !is_software_handshake(hs))
                    break;
                ctx.host.wait_for_events(held_wait_ms);
                check_xon(ctx);
            }
            burst = wire_room(ctx);
            if (burst == 0)
                continue; // the machine may have spoken meanwhile: check again
            pump_during_send(ctx);
            // A DC3 or a Reset handled by that pump holds these bytes back.
            if (t.cancel_requested || (is_software_handshake(hs) && !t.clear_to_send))
                continue;
            break;
        }
        // A character delay spaces every byte; otherwise the bytes the line has room
        // for go in one write.
        if (ctx.copy.punch_wait > 0)
            burst = 1;
        burst = std::min(burst, line.size() - at);
        ctx.link.write_bytes(line.constData() + at, burst);
        t.pacer.wrote(now_ns(), byte_time_ns(ctx), burst);
        at += burst;
        character_delay(ctx);
    }
    return 0;
}

void apply_flow_byte(TransferContext& ctx, char byte)
{
    TransferState& t = ctx.transfer;
    const Handshake hs = ctx.copy.handshake;
    if (hs == Handshake::Hardware)
        return;
    if (byte == kDC1) {
        const bool was_held = !t.clear_to_send;
        t.clear_to_send = true;
        if (t.wait_for_xon) {
            t.wait_for_xon = false;
            ctx.form.set_flow_indicator(true);
            punch(ctx);
        } else if (was_held && (t.sending || t.receiving)) {
            // Idle, the light stays off whatever the machine says.
            ctx.form.set_flow_indicator(true);
        }
    } else if (byte == kDC3) {
        if (hs == Handshake::None)
            return;
        t.clear_to_send = false;
        ctx.form.set_flow_indicator(false);
    }
}

void on_port_cts_change(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    if (ctx.copy.handshake != Handshake::Hardware)
        return;
    t.clear_to_send = check_cts(ctx);
    ctx.form.set_flow_indicator(t.clear_to_send);
    if (t.wait_for_cts && t.clear_to_send) {
        t.wait_for_cts = false;
        t.sending = true;
        punch(ctx);
    }
}

bool waits_for_start_signal(const TransferContext& ctx)
{
    return ctx.panel.wait_for_signal && !is_mazatrol_file_type(ctx.copy.file_type);
}

void arm_wait_for_signal(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    if (ctx.copy.handshake == Handshake::Hardware) {
        t.clear_to_send = false;
        t.wait_for_xon = false;
        t.sending = false;
        t.wait_for_cts = true;
    } else {
        t.wait_for_cts = false;
        t.sending = false;
        t.wait_for_xon = true;
    }
    ctx.form.show_status(ui_text().waiting_for_remote_start);
}
