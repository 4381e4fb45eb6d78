#pragma once
#include "transfer/port_event_gate.h"
#include "transfer/serial_port.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

// The master side of a pseudo-terminal, so a simulated machine can sit at the end of
// a device path (/dev/pts/N) that the program opens like a serial port. A pty has no
// modem lines: CTS always reads as on and RTS/DTR do nothing.
class PtyPort : public SerialPort {
    Q_OBJECT
public:
    PtyPort();
    ~PtyPort() override;

    // The path the program opens; empty until open() succeeded.
    QString slave_path() const { return slave_path_; }
    // Off: nothing is read from the terminal, so what the program writes stays queued
    // in it, as with a machine that is not listening yet.
    void set_reading(bool on);

    void set_device(const QString&) override {}
    QString device() const override { return slave_path_; }
    void set_monitor_events(unsigned events) override { monitor_ = events; }

    OpenResult open() override;
    void close() override;
    bool is_open() const override { return master_ >= 0; }
    QString last_error() const override { return last_error_; }

    void set_dtr(bool) override {}
    void set_rts(bool) override {}
    bool cts() const override { return true; }
    bool cts_hold() const override { return false; }

    void write(const char* data, qsizetype size) override;
    qsizetype output_queue() const override { return 0; }
    QByteArray read_all() override;
    qsizetype bytes_available() const override;
    void purge_read() override { read_all(); }
    void purge_read_write() override { read_all(); }
    void drain() override {}

private:
    void on_readable();

    int master_ = -1;
    int slave_keepalive_ = -1;
    QString slave_path_;
    QString last_error_;
    unsigned monitor_ = EventRxChar;
    QByteArray pending_;
    bool reading_ = true;
    std::unique_ptr<QSocketNotifier> notifier_;
    // While nobody holds the slave open the master reads only EIO, and would wake the
    // event loop at once, over and over: it is looked at again from this timer instead.
    QTimer slave_retry_;
    PortEventGate gate_;
};
