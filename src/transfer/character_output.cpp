/*
 * Paces a send by the machine's flow control. Under a software handshake that means DC1 and DC3
 * bytes read from the port, and under the hardware one the CTS line. The functions share
 * clear_to_send, wait_for_xon, wait_for_cts and sending in ctx.transfer, mirror the flow to the
 * session with set_flow and wake it with kick. An armed send starts, through punch, on the first
 * DC1 or CTS rise.
 */
#include "transfer/character_output.h"

#include "transfer/transfer_context.h"
#include "base/ui_text.h"
#include "transfer/line_session.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"
#include "transfer/line_report.h"

qint64 byte_time_ns(TransferContext& ctx)
{
    const FormatCopy& c = ctx.copy;
    // The bits are a start bit, the data bits, a parity bit unless N, and the stop bits. Seven
    // data bits, even parity and 2 stop bits make 11, which at 9600 baud gives 11e9 / 9600 =
    // 1145833 ns. The rate is held at 1 or more, so a zero rate cannot divide by zero.
    const int bits = 1 + c.data_bits + (c.parity == u'N' ? 0 : 1) + c.stop_bits;
    const int baud = std::max(1, ctx.link.port().baud_rate());
    return 1'000'000'000LL * bits / baud;
}

void start_sending(TransferContext& ctx)
{
    report_status(ctx, ui_text().sending_data);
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
    // Only the last DC1 or DC3 in the batch counts: DC3, A, DC1 leaves it clear to send. Every
    // byte that is neither is counted as ignored.
    const QByteArray bytes = port.read_all();
    t.ignored_bytes += bytes.size() - bytes.count(kDC1) - bytes.count(kDC3);
    const qsizetype last_xon = bytes.lastIndexOf(kDC1);
    const qsizetype last_xoff = bytes.lastIndexOf(kDC3);
    if (last_xon < 0 && last_xoff < 0)
        return t.clear_to_send;
    t.clear_to_send = last_xoff < last_xon;
    ctx.session().set_flow(t.clear_to_send);
    return t.clear_to_send;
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
        // An armed send starts on this DC1 instead of only resuming.
        if (t.wait_for_xon) {
            t.wait_for_xon = false;
            ctx.session().set_flow(true);
            punch(ctx);
            return;
        }
        if (was_held && (t.sending || t.receiving)) {
            // Idle, the light stays off whatever the machine says.
            ctx.session().set_flow(true);
        }
        ctx.session().kick();
    } else if (byte == kDC3) {
        // Without a handshake an XOFF is ignored, while an XON still starts an armed send.
        if (hs == Handshake::None)
            return;
        t.clear_to_send = false;
        ctx.session().set_flow(false);
        ctx.session().kick();
    }
}

void on_port_cts_change(TransferContext& ctx)
{
    TransferState& t = ctx.transfer;
    if (ctx.copy.handshake != Handshake::Hardware)
        return;
    t.clear_to_send = check_cts(ctx);
    ctx.session().set_flow(t.clear_to_send);
    if (t.wait_for_cts && t.clear_to_send) {
        t.wait_for_cts = false;
        t.sending = true;
        punch(ctx);
        return;
    }
    ctx.session().kick();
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
    report_status(ctx, ui_text().waiting_for_remote_start);
}
