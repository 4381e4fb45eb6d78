/*
 * Owns the transfer's serial port and the timers around it. The constructor routes the port's
 * received-characters and CTS callbacks, and each timer's timeout, through run_guarded into the
 * transfer handlers. comm_open closes a port left open and picks the events to monitor. InitComm
 * then applies the device and framing while the port is closed, opens it and sets the flow lines
 * for the handshake number: 0, 1 and 4 are handled, and 2 only picks events. Once the port is
 * open, one pending request in ctx.transfer is served: a send, a reset or a receive.
 */
#include "transfer/data_module.h"

#include "app/app_context.h"
#include "base/code_page.h"
#include "base/error_report.h"
#include "base/ui_text.h"
#include "transfer/port_name.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"

#include <sys/prctl.h>

namespace {
// The rates the port accepts; any other number leaves the rate as it was.
constexpr int port_rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 115200, 128000, 256000};
} // namespace

TDataModule1::TDataModule1(AppContext& ctx, std::unique_ptr<SerialPort> port) : ctx_(ctx), comm1_(std::move(port))
{
    // The send sleeps for fractions of a millisecond between bytes; the default timer
    // slack would stretch each of those sleeps and leave the line idle.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    FinishedReceivingTimer.setInterval(1);
    LoopTimer.setInterval(1);
    FirstDIRTimer.setInterval(10);
    EndOfFileTimer.setInterval(1000);
    // The byte count is narrowed to int for the handler.
    comm1_->on_rx_chars = [this](qsizetype count) {
        run_guarded(ctx_.host, [&] { Comm1RxChar(ctx_, static_cast<int>(count)); });
    };
    comm1_->on_cts_changed = [this] { run_guarded(ctx_.host, [&] { Comm1CTS(ctx_); }); };
    QObject::connect(&EndOfFileTimer, &QTimer::timeout,
                     [this] { run_guarded(ctx_.host, [&] { EndOfFileTimerTimer(ctx_); }); });
    // Fires once per start: it stops itself before listing the folder.
    QObject::connect(&FirstDIRTimer, &QTimer::timeout, [this] {
        FirstDIRTimer.stop();
        run_guarded(ctx_.host, [&] { ctx_.browser.list_folder(ctx_.current_folder); });
    });
    QObject::connect(&FinishedReceivingTimer, &QTimer::timeout,
                     [this] { run_guarded(ctx_.host, [&] { FinishedReceivingTimerTimer(ctx_); }); });
}

TDataModule1::~TDataModule1()
{
    // The callbacks capture this, so they are cleared before the port is closed, and nothing the
    // port reports afterwards reaches the module being destroyed.
    comm1_->on_rx_chars = nullptr;
    comm1_->on_cts_changed = nullptr;
    comm1_->close();
}

bool TDataModule1::comm_active() const
{
    return comm1_->is_open();
}

void TDataModule1::comm_close()
{
    comm1_->close();
}

void TDataModule1::comm_settings_when_closed()
{
    set_direct_write(true);
    comm1_->set_device(port_device_path(ctx_.copy.port));
    // Only a listed rate is set. A format rate of 57600 matches none and leaves the port at the
    // rate it had, and the framing setters below likewise ignore values they do not accept.
    for (int rate : port_rates)
        if (rate == ctx_.copy.baud)
            comm1_->set_baud_rate(rate);
    set_data_bits(ctx_.copy.data_bits);
    set_comm_parity(ctx_.copy.parity);
    set_comm_stopbits(ctx_.copy.stop_bits);
}

void TDataModule1::comm_settings_when_open()
{
    FlowSettings flow = comm1_->flow();
    // Handshakes 0 and 1 raise DTR and RTS and turn off every hardware and driver flow rule; only
    // 1 keeps transmitting after a received XOFF. Handshake 4 lets CTS pace the output and puts
    // RTS under handshake control.
    switch (ctx_.copy.handshake) {
    case 0:
    case 1:
        flow.cts_out_flow = false;
        flow.dsr_out_flow = false;
        flow.dtr_control = DtrControl::Enable;
        flow.rts_control = RtsControl::Enable;
        flow.xon_xoff_out = false;
        flow.xon_xoff_in = false;
        flow.dsr_sensitivity = false;
        flow.tx_continue_on_xoff = ctx_.copy.handshake == 1;
        comm1_->set_flow(flow);
        comm1_->set_dtr(true);
        comm1_->set_rts(true);
        break;
    case 4:
        apply_hardware_flow();
        comm1_->set_rts(true);
        break;
    default:
        break; // 2, 5 and anything else leave the flow settings as they were
    }
}

void TDataModule1::apply_hardware_flow()
{
    FlowSettings flow = comm1_->flow();
    flow.cts_out_flow = true;
    flow.dsr_out_flow = false;
    flow.dtr_control = DtrControl::Disable;
    flow.rts_control = RtsControl::Handshake;
    flow.xon_xoff_out = false;
    flow.xon_xoff_in = false;
    comm1_->set_flow(flow);
    comm1_->set_dtr(true);
}

bool TDataModule1::InitComm()
{
    comm_settings_when_closed();
    if (comm1_->open()) {
        comm_settings_when_open();
        return true;
    }
    // A port missing from the system gets its own status. Any other failure shows through
    // comm_ready, which, with the port still closed, gives the cannot-initialize text. Either way
    // the caller gets false.
    QString error;
    get_last_error(error);
    if (error.contains(QStringLiteral("not found"), Qt::CaseInsensitive))
        ctx_.form.show_status(ui_text().serial_port_not_found + QStringLiteral(": ") + port_failure_name(ctx_.copy.port));
    else
        comm_ready();
    return false;
}

bool TDataModule1::comm_open()
{
    if (comm1_->is_open())
        comm1_->close();
    // Handshake 1 has no case here, so it keeps the events monitored before.
    switch (ctx_.copy.handshake) {
    case 0: set_monitor_events(EventBreak | EventLineError | EventRxChar); break;
    case 2: set_monitor_events(EventBreak | EventLineError | EventRxChar | EventRxFlag); break;
    case 4: set_monitor_events(EventBreak | EventCts | EventLineError | EventRxChar); break;
    default: break;
    }
    if (!InitComm())
        return false;

    TransferState& t = ctx_.transfer;
    if (t.send_requested) {
        t.wait_for_cts = false;
        t.send_requested = false;
        if (!ctx_.panel.select_start && !t.select_start_request)
            ctx_.form.set_caret_line(1);
        t.lines_started = 0;
        switch (ctx_.copy.handshake) {
        case 1:
            t.clear_to_send = true;
            t.sending = true;
            // Waiting for the start signal holds the send until a DC1 arrives and apply_flow_byte
            // starts it.
            if (ctx_.panel.wait_for_signal) {
                t.wait_for_xon = true;
                t.clear_to_send = false;
                t.sending = false;
                ctx_.form.set_flow_indicator(false);
            } else {
                t.wait_for_xon = false;
                ctx_.form.set_flow_indicator(true);
                punch(ctx_);
            }
            break;
        case 4: {
            t.clear_to_send = true;
            t.wait_for_xon = false;
            t.sending = false;
            apply_hardware_flow();
            // When waiting, the CTS rise seen by on_port_cts_change starts the send.
            t.wait_for_cts = ctx_.panel.wait_for_signal;
            if (!t.wait_for_cts) {
                t.sending = true;
                punch(ctx_);
            }
            ctx_.form.set_flow_indicator(!t.wait_for_cts);
            break;
        }
        case 0: {
            t.clear_to_send = false;
            ctx_.form.set_flow_indicator(false);
            t.sending = false;
            comm1_->set_rts(true);
            comm1_->set_dtr(true);
            // The driver's own XON/XOFF stays off, so flow control is left to the program.
            FlowSettings flow = comm1_->flow();
            flow.xon_xoff_out = false;
            flow.xon_xoff_in = false;
            comm1_->set_flow(flow);
            const bool waiting = ctx_.panel.wait_for_signal;
            if (waiting) {
                t.wait_for_xon = true;
            } else {
                t.clear_to_send = true;
                t.sending = true;
                t.wait_for_xon = false;
                punch(ctx_);
            }
            ctx_.form.set_flow_indicator(!waiting);
            break;
        }
        default:
            break; // the send starts only on the machine's start signal
        }
    } else if (t.reset_requested) {
        // A reset only clears its request; the port stays open.
        t.reset_requested = false;
    } else if (t.receive_requested) {
        t.receive_requested = false;
        t.sending = false;
        // Mazatrol file types get their own waiting text.
        ctx_.form.show_status(is_mazatrol_file_type(ctx_.copy.file_type) ? ui_text().waiting_to_receive
                                                                          : ui_text().waiting_for_data);
        comm1_->set_dtr(true);
        if (ctx_.copy.handshake == 0) {
            comm1_->set_rts(true);
            comm1_->set_dtr(true);
        }
    }
    return true;
}

// Ready while the port is open; otherwise the cannot-initialize text with the port's failure name.
QString TDataModule1::port_state_text() const
{
    if (comm1_->is_open())
        return port_ready_name(ctx_.copy.port) + u' ' + ui_text().ready;
    return ui_text().cannot_initialize + QStringLiteral(": ") + port_failure_name(ctx_.copy.port);
}

void TDataModule1::comm_ready()
{
    ctx_.form.show_status(port_state_text());
}

int TDataModule1::get_port_num() const
{
    return ctx_.copy.port.number;
}

// The port is then identified by number alone, with its name left empty.
void TDataModule1::set_port_num(int n)
{
    ctx_.copy.port = PortId{n, QString()};
    comm1_->set_device(port_device_path(ctx_.copy.port));
}

void TDataModule1::set_direct_write(bool on)
{
    comm1_->set_direct_write(on);
}

void TDataModule1::set_data_bits(int bits)
{
    if (bits == 7 || bits == 8)
        comm1_->set_data_bits(bits);
}

void TDataModule1::set_comm_parity(QChar letter)
{
    if (letter == u'E')
        comm1_->set_parity(Parity::Even);
    else if (letter == u'N')
        comm1_->set_parity(Parity::None);
    else if (letter == u'O')
        comm1_->set_parity(Parity::Odd);
}

void TDataModule1::set_comm_stopbits(int bits)
{
    if (bits == 1 || bits == 2)
        comm1_->set_stop_bits(bits);
}

void TDataModule1::set_monitor_events(unsigned events)
{
    comm1_->set_monitor_events(events);
}

void TDataModule1::get_last_error(QString& text) const
{
    text = comm1_->last_error();
}

int TDataModule1::write_string(const QByteArray& bytes)
{
    // Returns 0 whatever the port's write does.
    comm1_->write(bytes.constData(), bytes.size());
    return 0;
}

int TDataModule1::write_string(const QString& text)
{
    return write_string(code_page::encode(text));
}

int TDataModule1::write_char(char byte)
{
    comm1_->write(&byte, 1);
    return 0;
}

int TDataModule1::write_char(QChar ch)
{
    // The character is mapped through the code page and cut to one byte.
    return write_char(static_cast<char>(code_page::from_unicode(ch)));
}

void TDataModule1::purge_read()
{
    comm1_->purge_read();
}

void TDataModule1::purge_read_write()
{
    comm1_->purge_read_write();
}
