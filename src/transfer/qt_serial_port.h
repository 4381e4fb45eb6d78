#pragma once
#include "transfer/port_access.h"
#include "transfer/port_event_gate.h"
#include "transfer/port_lock.h"
#include "transfer/serial_port.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

// What a failed open of a device means: Qt's error for it, the system's text, and
// whether the device is there and this user may open it.
OpenProblem classify_open_failure(QSerialPort::SerialPortError error, const QString& error_text,
                                  const DeviceAccess& access);

// A real device through Qt Serial Port. The driver gives no CTS-change event, so the
// modem lines are polled every 10 ms while the CTS event is watched.
class QtSerialPortBackend : public SerialPort {
    Q_OBJECT
public:
    // `lock_folders`: where other programs' locks on the port are looked for.
    explicit QtSerialPortBackend(QStringList lock_folders = standard_lock_folders());
    ~QtSerialPortBackend() override;

    void set_device(const QString& device) override { device_ = device; }
    QString device() const override { return device_; }
    void set_monitor_events(unsigned events) override;

    OpenResult open() override;
    void close() override;
    bool is_open() const override { return port_.isOpen(); }
    QString last_error() const override { return last_error_; }

    void set_dtr(bool on) override;
    void set_rts(bool on) override;
    bool cts() const override;
    bool cts_hold() const override;

    void write(const char* data, qsizetype size) override;
    qsizetype output_queue() const override;
    QByteArray read_all() override;
    qsizetype bytes_available() const override { return port_.bytesAvailable(); }
    void purge_read() override;
    void purge_read_write() override;
    void drain() override;

protected:
    void settings_applied(const LineSettings& before) override;

private:
    // Sets the line up; empty, or why its driver cannot run at the baud rate.
    QString apply_settings();
    // Fails the open with `reason` and the kind of failure.
    OpenResult refuse_open(OpenProblem problem, const QString& reason);
    QString device_path() const;
    void poll_lines();
    void on_ready_read();
    void on_error(QSerialPort::SerialPortError error);

    QStringList lock_folders_;
    QSerialPort port_;
    QTimer line_poll_;
    QString device_;
    unsigned monitor_ = EventBreak | EventLineError | EventRxChar;
    QString last_error_;
    bool last_cts_ = false;
    // Counts opens, so a loss noticed on one opening never closes the next one.
    quint64 opening_ = 0;
    bool loss_pending_ = false;
    PortEventGate gate_;
};
