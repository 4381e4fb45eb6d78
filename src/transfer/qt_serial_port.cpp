#include "transfer/qt_serial_port.h"

#include <sys/ioctl.h>
#include <termios.h>

QtSerialPortBackend::QtSerialPortBackend()
{
    line_poll_.setInterval(10);
    connect(&line_poll_, &QTimer::timeout, this, &QtSerialPortBackend::poll_lines);
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPortBackend::on_ready_read);
}

QtSerialPortBackend::~QtSerialPortBackend()
{
    close();
}

void QtSerialPortBackend::set_baud_rate(int baud)
{
    baud_ = baud;
    if (port_.isOpen())
        port_.setBaudRate(baud_);
}

void QtSerialPortBackend::set_data_bits(int bits)
{
    data_bits_ = bits;
    if (port_.isOpen())
        apply_settings();
}

void QtSerialPortBackend::set_parity(Parity parity)
{
    parity_ = parity;
    if (port_.isOpen())
        apply_settings();
}

void QtSerialPortBackend::set_stop_bits(int bits)
{
    stop_bits_ = bits;
    if (port_.isOpen())
        apply_settings();
}

void QtSerialPortBackend::set_flow(const FlowSettings& flow)
{
    flow_ = flow;
    if (port_.isOpen())
        apply_settings();
}

void QtSerialPortBackend::set_monitor_events(unsigned events)
{
    monitor_ = events;
    if (port_.isOpen() && (monitor_ & EventCts))
        line_poll_.start();
    else
        line_poll_.stop();
}

void QtSerialPortBackend::apply_settings()
{
    port_.setBaudRate(baud_);
    port_.setDataBits(data_bits_ == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    port_.setParity(parity_ == Parity::Even ? QSerialPort::EvenParity
                    : parity_ == Parity::Odd ? QSerialPort::OddParity
                                             : QSerialPort::NoParity);
    port_.setStopBits(stop_bits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    // XON/XOFF is always read by the program itself, never by the driver.
    port_.setFlowControl(flow_.cts_out_flow ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
}

bool QtSerialPortBackend::open()
{
    port_.setPortName(device_);
    if (!port_.open(QIODevice::ReadWrite)) {
        last_error_ = port_.error() == QSerialPort::DeviceNotFoundError
                          ? QStringLiteral("Serial port not found: %1").arg(device_)
                          : port_.errorString();
        return false;
    }
    last_error_.clear();
    apply_settings();
    last_cts_ = cts();
    set_monitor_events(monitor_);
    return true;
}

void QtSerialPortBackend::close()
{
    line_poll_.stop();
    gate_.clear();
    if (port_.isOpen())
        port_.close();
}

void QtSerialPortBackend::set_dtr(bool on)
{
    if (port_.isOpen())
        port_.setDataTerminalReady(on);
}

void QtSerialPortBackend::set_rts(bool on)
{
    // With hardware flow the driver owns RTS.
    if (port_.isOpen() && port_.flowControl() != QSerialPort::HardwareControl)
        port_.setRequestToSend(on);
}

bool QtSerialPortBackend::cts() const
{
    return port_.isOpen() && (const_cast<QSerialPort&>(port_).pinoutSignals() & QSerialPort::ClearToSendSignal);
}

bool QtSerialPortBackend::cts_hold() const
{
    return port_.isOpen() && flow_.cts_out_flow && !cts();
}

void QtSerialPortBackend::write(const char* data, qsizetype size)
{
    if (!port_.isOpen())
        return;
    port_.write(data, size);
    // Hand the bytes to the driver now rather than at the next event-loop turn.
    if (direct_write_)
        port_.flush();
}

qsizetype QtSerialPortBackend::output_queue() const
{
    qsizetype queued = port_.bytesToWrite();
    int in_driver = 0;
    if (port_.isOpen() && ::ioctl(port_.handle(), TIOCOUTQ, &in_driver) == 0)
        queued += in_driver;
    return queued;
}

QByteArray QtSerialPortBackend::read_all()
{
    return port_.readAll();
}

void QtSerialPortBackend::purge_read()
{
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

void QtSerialPortBackend::purge_read_write()
{
    port_.clear(QSerialPort::AllDirections);
    port_.readAll();
}

void QtSerialPortBackend::poll_lines()
{
    const bool now = cts();
    if (now == last_cts_)
        return;
    last_cts_ = now;
    gate_.deliver([this] {
        if (port_.isOpen() && on_cts_changed)
            on_cts_changed();
    });
}

void QtSerialPortBackend::on_ready_read()
{
    if (!(monitor_ & EventRxChar))
        return;
    gate_.deliver([this] {
        if (port_.isOpen() && on_rx_chars && port_.bytesAvailable() > 0)
            on_rx_chars(port_.bytesAvailable());
    });
}
