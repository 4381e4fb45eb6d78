/*
 * Runs a ser2net process for tests, sharing one serial device over two loopback TCP ports, one raw
 * and one speaking RFC 2217 through telnet, plus a probe port on /dev/null used only to tell when
 * ser2net is ready. start writes a YAML config into the object's folder, launches ser2net in the
 * foreground, and polls the probe port until it accepts connections; stop ends the process, and
 * the destructor calls stop.
 */
#include "support/ser2net_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

QString ser2net_path()
{
    // Looks on PATH first, then in /usr/sbin and /sbin.
    QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// A loopback port nobody listens on now.
quint16 free_port()
{
    // Port 0 lets the system pick a free port; the probe server closes on return, so the port is
    // free only until something else takes it.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // Each probe allows 200 ms to connect and drops the connection at once.
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

} // namespace

Ser2netServer::~Ser2netServer()
{
    stop();
}

bool Ser2netServer::available()
{
    return !ser2net_path().isEmpty();
}

bool Ser2netServer::start(const QString& device, int baud)
{
    raw_port_ = free_port();
    rfc2217_port_ = free_port();
    // Three separate calls pick the three ports, one for each connection in the config.
    const quint16 probe_port = free_port();
    // A third port, on no device of interest, tells when ser2net is up without
    // opening the machine's line.
    const QString config = QStringLiteral(
                               "connection: &raw\n"
                               "  accepter: tcp,127.0.0.1,%1\n"
                               "  connector: serialdev,%3,%4n81,local\n"
                               "  options:\n"
                               "    chardelay: false\n"
                               "connection: &rfc2217\n"
                               "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                               "  connector: serialdev,%3,%4n81,local\n"
                               "  options:\n"
                               "    chardelay: false\n"
                               "connection: &probe\n"
                               "  accepter: tcp,127.0.0.1,%5\n"
                               "  connector: serialdev,/dev/null,9600n81,local\n")
                               .arg(raw_port_)
                               .arg(rfc2217_port_)
                               .arg(device)
                               .arg(baud)
                               .arg(probe_port);
    const QString config_path = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile f(config_path);
    // A write that returns a negative count is treated as failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(config_path);
        return false;
    }
    f.close();
    // -d: stay in the foreground, -u: no UUCP lock files.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(ser2net_path(), {QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-c"), config_path});
    if (!process_.waitForStarted(5000)) {
        error_ = process_.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    // Polls every 20 ms for up to 5 seconds, giving up early if ser2net has exited.
    while (!listening(probe_port)) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running) {
            error_ = QStringLiteral("ser2net did not come up: ") + QString::fromLocal8Bit(process_.readAll());
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void Ser2netServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks ser2net to stop, waits up to 3 seconds, then kills it and waits up to 2 more.
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}
