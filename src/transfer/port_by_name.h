#pragma once
#include "transfer/serial_port.h"

#include <memory>

class NetworkPort;
class QtSerialPortBackend;

// The program's port: whatever the port field names. A serial device goes through
// Qt Serial Port; tcp://HOST:PORT and rfc2217://HOST:PORT go to a serial device server
// over the network. The choice is made when the port opens; settings given before
// reach whichever port that is.
class PortByName : public SerialPort {
public:
    PortByName();
    ~PortByName() override;

    void set_device(const QString& device) override;
    QString device() const override { return device_; }
    void set_monitor_events(unsigned events) override;

    OpenResult open() override;
    void close() override;
    bool is_open() const override { return active().is_open(); }
    bool opening() const override { return active().opening(); }
    QString last_error() const override { return active().last_error(); }

    void set_dtr(bool on) override { active().set_dtr(on); }
    void set_rts(bool on) override { active().set_rts(on); }
    bool cts() const override { return active().cts(); }
    bool cts_hold() const override { return active().cts_hold(); }

    void write(const char* data, qsizetype size) override { active().write(data, size); }
    qsizetype output_queue() const override { return active().output_queue(); }
    qsizetype unconfirmed_bytes() const override { return active().unconfirmed_bytes(); }
    bool far_end_holds_flow() const override { return active().far_end_holds_flow(); }
    qsizetype far_end_unread() const override { return active().far_end_unread(); }
    bool far_end_behind() const override { return active().far_end_behind(); }
    QByteArray read_all() override { return active().read_all(); }
    qsizetype bytes_available() const override { return active().bytes_available(); }
    void purge_read() override { active().purge_read(); }
    void purge_read_write() override { active().purge_read_write(); }
    void drain() override { active().drain(); }
    int ms_until_sent() const override { return active().ms_until_sent(); }

protected:
    void settings_applied(const LineSettings& before) override;

private:
    SerialPort& active() { return *ports_[network_ ? 1 : 0]; }
    const SerialPort& active() const { return *ports_[network_ ? 1 : 0]; }

    QString device_;
    std::unique_ptr<SerialPort> ports_[2]; // the serial device, the network port
    bool network_ = false;
};
