#include "transfer/qt_serial_port.h"

#include "transfer/line_speed.h"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The descriptor reports a hang-up or an error: the other end or the device is gone.
bool line_hung_up(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Why the line went, in the operator's words. Qt's own text comes from whichever call
// failed last and may say little ("Invalid argument" after a hang-up).
QString loss_reason(const QString& device_path, int fd, const QString& qt_text)
{
    if (!QFileInfo::exists(device_path))
        return QStringLiteral("the device was removed");
    if (line_hung_up(fd))
        return QStringLiteral("the other end hung up");
    return qt_text;
}

} // namespace

OpenProblem classify_open_failure(QSerialPort::SerialPortError error, const QString& error_text,
                                  const DeviceAccess& access)
{
    if (error == QSerialPort::DeviceNotFoundError || !access.exists)
        return OpenProblem::NotFound;
    if (!access.may_open)
        return OpenProblem::NoPermission;
    // We may open it, yet Qt was refused: another program holds its lock or has it
    // open exclusively.
    if (error == QSerialPort::PermissionError || error_text.contains(QStringLiteral("busy"), Qt::CaseInsensitive))
        return OpenProblem::Busy;
    // The terminal settings cannot be read: a plain file or a device that is no tty.
    if (error == QSerialPort::UnsupportedOperationError)
        return OpenProblem::NotSerialDevice;
    return OpenProblem::Other;
}

QtSerialPortBackend::QtSerialPortBackend(QStringList lock_folders) : lock_folders_(std::move(lock_folders))
{
    line_poll_.setInterval(10);
    connect(&line_poll_, &QTimer::timeout, this, &QtSerialPortBackend::poll_lines);
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPortBackend::on_ready_read);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPortBackend::on_error);
}

QtSerialPortBackend::~QtSerialPortBackend()
{
    close();
}

void QtSerialPortBackend::settings_applied(const LineSettings& before)
{
    if (port_.isOpen() && settings() != before)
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

QString QtSerialPortBackend::apply_settings()
{
    const LineSettings& s = settings();
    port_.setBaudRate(s.baud);
    port_.setDataBits(s.data_bits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    port_.setParity(s.parity == Parity::Even ? QSerialPort::EvenParity
                    : s.parity == Parity::Odd ? QSerialPort::OddParity
                                              : QSerialPort::NoParity);
    port_.setStopBits(s.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    // XON/XOFF is always read by the program itself, never by the driver.
    port_.setFlowControl(s.flow.cts_out_flow ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    // Set through termios2 where needed and read back from the driver: the line runs
    // at the format's rate, or the port does not open.
    return set_line_speed(static_cast<int>(port_.handle()), s.baud);
}

QString QtSerialPortBackend::device_path() const
{
    // Qt takes a bare name as one under /dev.
    return device_.startsWith(u'/') ? device_ : QStringLiteral("/dev/") + device_;
}

OpenResult QtSerialPortBackend::refuse_open(OpenProblem problem, const QString& reason)
{
    if (port_.isOpen())
        port_.close();
    last_error_ = reason;
    return OpenResult::failed(problem, reason);
}

OpenResult QtSerialPortBackend::open()
{
    ++opening_;
    loss_pending_ = false;
    port_.setPortName(device_);
    // Qt takes some locks of other programs for stale and removes them; a live one
    // must keep its port.
    if (const std::optional<PortLockHolder> holder = port_lock_holder(device_path(), lock_folders_))
        return refuse_open(OpenProblem::Busy, describe_lock_holder(*holder));
    if (!port_.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_.error();
        QString reason = port_.errorString();
        const OpenProblem problem = classify_open_failure(error, reason, device_access(device_path()));
        if (problem == OpenProblem::NotFound)
            reason = QStringLiteral("Serial port not found: %1").arg(device_);
        last_error_ = reason;
        return OpenResult::failed(problem, reason);
    }
    const QString speed_problem = apply_settings();
    if (!speed_problem.isEmpty())
        return refuse_open(OpenProblem::Other, speed_problem);
    last_error_.clear();
    last_cts_ = cts();
    set_monitor_events(monitor_);
    return {};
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
    return port_.isOpen() && settings().flow.cts_out_flow && !cts();
}

void QtSerialPortBackend::write(const char* data, qsizetype size)
{
    if (!port_.isOpen())
        return;
    // Behind bytes the driver had no room for, Qt's buffer takes them and writes them
    // whenever the driver can take more. Asking Qt to write them now instead could find
    // the driver full and report that as a write error.
    if (port_.bytesToWrite() > 0) {
        port_.write(data, size);
        return;
    }
    // Straight to the driver: through Qt's buffer every byte of a paced send would
    // switch the write notifier on and off, waking the event loop twice.
    const ssize_t written = ::write(static_cast<int>(port_.handle()), data, static_cast<size_t>(size));
    if (written == size)
        return;
    if (written > 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        const qsizetype taken = std::max<qsizetype>(0, written);
        port_.write(data + taken, size - taken);
        return;
    }
    // A real failure: Qt's own write meets it too and reports it.
    port_.write(data, size);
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
    return port_.isOpen() ? port_.readAll() : QByteArray();
}

void QtSerialPortBackend::purge_read()
{
    // A closed port has nothing to discard (and Qt would warn about it).
    if (!port_.isOpen())
        return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

void QtSerialPortBackend::purge_read_write()
{
    if (!port_.isOpen())
        return;
    port_.clear(QSerialPort::AllDirections);
    port_.readAll();
}

void QtSerialPortBackend::drain()
{
    if (!port_.isOpen())
        return;
    port_.flush();
    ::tcdrain(static_cast<int>(port_.handle()));
}

void QtSerialPortBackend::on_error(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || !port_.isOpen() || loss_pending_)
        return;
    // A device that went away gives a resource error; a hang-up may show as a failed
    // read or write instead, which the descriptor then confirms.
    const bool gone = error == QSerialPort::ResourceError
                      || ((error == QSerialPort::ReadError || error == QSerialPort::WriteError)
                          && line_hung_up(static_cast<int>(port_.handle())));
    if (!gone)
        return;
    loss_pending_ = true;
    const QString reason = loss_reason(device_path(), static_cast<int>(port_.handle()), port_.errorString());
    const quint64 opening = opening_;
    // Closed from the event loop, not inside Qt's own notification that reported it.
    // Until then the read notifier is off; a write that fails again lands here and
    // is ignored.
    QMetaObject::invokeMethod(
        this,
        [this, reason, opening] {
            if (opening != opening_ || !port_.isOpen())
                return;
            close();
            emit line_closed(reason);
        },
        Qt::QueuedConnection);
}

void QtSerialPortBackend::poll_lines()
{
    const bool now = cts();
    if (now == last_cts_)
        return;
    last_cts_ = now;
    gate_.deliver([this] {
        if (port_.isOpen())
            emit cts_changed();
    });
}

void QtSerialPortBackend::on_ready_read()
{
    if (!(monitor_ & EventRxChar))
        return;
    gate_.deliver([this] {
        if (port_.isOpen() && port_.bytesAvailable() > 0)
            emit rx_chars(port_.bytesAvailable());
    });
}
