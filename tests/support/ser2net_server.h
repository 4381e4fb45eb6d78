#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// ser2net, the device server of Linux, started with a configuration of its own: one
// serial device offered on two free loopback ports, raw TCP and RFC 2217, set up as
// the README advises (what the machine sends goes to the network at once).
class Ser2netServer {
public:
    ~Ser2netServer();
    // Whether ser2net is installed (scripts/setup.sh installs it).
    static bool available();
    // Starts it for `device` at `baud`; false (with error() set) when it did not come up.
    bool start(const QString& device, int baud = 115200);
    void stop();
    QString raw_address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(raw_port_); }
    QString rfc2217_address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfc2217_port_); }
    QString error() const { return error_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 raw_port_ = 0;
    quint16 rfc2217_port_ = 0;
    QString error_;
};
