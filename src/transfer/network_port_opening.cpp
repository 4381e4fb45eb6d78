// How a network port opens: the host name looked up, each of its addresses tried, the
// RFC 2217 negotiation; every step waits for its event or the time-out's timer, none
// blocks.
#include "transfer/network_port.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

QString connect_failure_reason(int error_number)
{
    switch (error_number) {
    case ECONNREFUSED: return QStringLiteral("connection refused");
    case EHOSTUNREACH: return QStringLiteral("no route to host");
    case ENETUNREACH: return QStringLiteral("no route to host (network unreachable)");
    case ETIMEDOUT: return QStringLiteral("no answer within %1 s").arg(kNetworkConnectTimeoutMs / 1000);
    case EACCES:
    case EPERM: return QStringLiteral("connection not permitted");
    case EADDRNOTAVAIL: return QStringLiteral("address not available");
    default: return QString::fromLocal8Bit(std::strerror(error_number)).toLower();
    }
}

QString lookup_failure_reason(QHostInfo::HostInfoError error, const QString& detail)
{
    // "not found" would read as a missing serial port; the host name is what is unknown.
    if (error == QHostInfo::HostNotFound)
        return QStringLiteral("host name unknown");
    return detail.isEmpty() ? QStringLiteral("host name lookup failed")
                            : QStringLiteral("host name lookup failed: ") + detail;
}

QString connection_lost_reason(QAbstractSocket::SocketError error, const QString& detail)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("the server closed the connection");
    case QAbstractSocket::UnknownSocketError:
        // A reset, or a write after one: the system's words say which.
        return detail.isEmpty() ? QStringLiteral("the connection ended")
                                : QStringLiteral("the connection ended: ") + detail.toLower();
    case QAbstractSocket::NetworkError:
        return detail.isEmpty() ? QStringLiteral("network error") : QStringLiteral("network error: ") + detail;
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("the server stopped answering");
    default:
        return detail.isEmpty() ? QStringLiteral("the connection failed") : detail;
    }
}

namespace {

// A socket address for `address`, or false for an address of neither family.
// How a non-blocking connect ended: 0 once connected, else its errno.
int pending_socket_error(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return error;
}

bool to_sockaddr(const QHostAddress& address, quint16 port, sockaddr_storage& out, socklen_t& len)
{
    std::memset(&out, 0, sizeof out);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof(sockaddr_in);
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR a = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, a.c, 16);
        bool ok = false;
        const uint scope = address.scopeId().toUInt(&ok);
        if (ok)
            in6->sin6_scope_id = scope;
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace
OpenResult NetworkPort::open()
{
    if (start_open())
        return {};
    return OpenResult::failed(OpenProblem::Other, last_error_);
}

bool NetworkPort::start_open()
{
    close();
    last_error_.clear();
    if (stage_ != Stage::Idle && attempt_device_ == device_ && loss_reason_.isEmpty() &&
        (stage_ != Stage::Ready || socket_.state() == QAbstractSocket::ConnectedState)) {
        // The same server again: the connection it still has, or is being given, is
        // taken up as it stands.
        park_timer_.stop();
        open_ = true;
        if (stage_ != Stage::Ready)
            return true; // its opening goes on and is told as any other
        take_socket_bytes(false);
        rx_.clear();
        if (is_rfc2217()) {
            send_line_settings();
            send_flow_control(flow_control_value());
        }
        return true;
    }
    end_connection();
    const ParsedNetworkAddress parsed = parse_network_address(device_);
    if (!parsed.address) {
        last_error_ = parsed.error;
        return false;
    }
    scheme_ = parsed.address->scheme;
    decoder_.reset();
    // RFC 2217 reads a rate of 0 as a question, and the send paces itself by the rate.
    if (baud_rate() <= 0) {
        last_error_ = QStringLiteral("%1 is no baud rate").arg(baud_rate());
        return false;
    }
    // The handshake 4 asks the port to hold output while CTS is low; raw TCP carries
    // no modem lines that could tell.
    if (!is_rfc2217() && (monitor_ & EventCts)) {
        last_error_ = QStringLiteral("raw TCP has no modem lines for the hardware handshake; use rfc2217:// or the "
                                     "software handshake");
        return false;
    }
    ++attempt_;
    attempt_device_ = device_;
    open_ = true;
    dtr_.reset();
    rts_.reset();
    loss_reported_ = false;
    loss_reason_.clear();
    addresses_.clear();
    next_address_ = 0;
    connect_errno_ = ETIMEDOUT;
    open_timer_.start(kNetworkConnectTimeoutMs);
    const NetworkAddress& address = *parsed.address;
    QHostAddress literal;
    if (literal.setAddress(address.host)) {
        addresses_.append(literal);
        return connect_next(true);
    }
    // The lookup runs in Qt's own threads; the program goes on meanwhile.
    stage_ = Stage::LookingUp;
    const quint64 attempt = attempt_;
    lookup_id_ = QHostInfo::lookupHost(address.host, this, [this, attempt](const QHostInfo& info) {
        if (attempt == attempt_ && stage_ == Stage::LookingUp)
            on_lookup(info);
    });
    return true;
}

void NetworkPort::on_lookup(const QHostInfo& info)
{
    lookup_id_ = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        fail_opening(lookup_failure_reason(info.error(), info.errorString()));
        return;
    }
    addresses_ = info.addresses();
    connect_next(false);
}

bool NetworkPort::connect_next(bool at_once)
{
    stage_ = Stage::Connecting;
    const quint16 port = parse_network_address(attempt_device_).address->port;
    while (next_address_ < addresses_.size()) {
        const QHostAddress a = addresses_.at(next_address_++);
        sockaddr_storage sa{};
        socklen_t len = 0;
        if (!to_sockaddr(a, port, sa, len))
            continue;
        const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            connect_errno_ = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // A near server (loopback, the same network) may have answered already;
                // a look that does not wait tells.
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 0) == 0) {
                    connect_fd_ = fd;
                    connect_notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
                    connect(connect_notifier_.get(), &QSocketNotifier::activated, this,
                            &NetworkPort::on_connect_writable);
                    return true;
                }
                error = pending_socket_error(fd);
            }
        }
        if (error != 0) {
            ::close(fd);
            connect_errno_ = error;
            continue;
        }
        if (take_connected_socket(fd)) {
            connected(at_once);
            return true;
        }
    }
    const QString reason = connect_failure_reason(connect_errno_);
    if (!at_once) {
        fail_opening(reason);
        return false;
    }
    open_ = false;
    end_connection();
    last_error_ = reason;
    return false;
}

void NetworkPort::on_connect_writable()
{
    const int fd = std::exchange(connect_fd_, -1);
    // Inside its own signal: the notifier goes once it has returned.
    connect_notifier_.release()->deleteLater();
    const int error = pending_socket_error(fd);
    if (error != 0) {
        ::close(fd);
        connect_errno_ = error;
        connect_next(false);
        return;
    }
    if (take_connected_socket(fd))
        connected(false);
    else
        connect_next(false);
}

bool NetworkPort::take_connected_socket(int fd)
{
    // Each byte goes out when written: bytes held back for a fuller packet would
    // reach the server late and in a burst, past the line's pace.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!socket_.setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        connect_errno_ = EBADF;
        return false;
    }
    return true;
}

void NetworkPort::connected(bool at_once)
{
    far_end_.reset();
    if (!is_rfc2217()) {
        become_ready(at_once);
        return;
    }
    using namespace telnet;
    stage_ = Stage::Negotiating;
    replied_.clear();
    decoder_.reset();
    com_port_agreed_ = com_port_refused_ = false;
    cts_ = dsr_ = true;
    reply_once(WILL, BINARY);
    reply_once(DO, BINARY);
    reply_once(WILL, COM_PORT_OPTION);
}

void NetworkPort::check_negotiation()
{
    if (com_port_refused_)
        fail_opening(QStringLiteral("the server does not offer RFC 2217 (COM-PORT-OPTION); use tcp:// for a raw port"));
    else if (com_port_agreed_)
        become_ready(false);
}

void NetworkPort::become_ready(bool at_once)
{
    stage_ = Stage::Ready;
    open_timer_.stop();
    if (is_rfc2217()) {
        send_line_settings();
        send_flow_control(flow_control_value());
        send_raw(com_port_command(comport::SET_MODEMSTATE_MASK, comport::MODEM_CTS | comport::MODEM_DSR |
                                                                   comport::MODEM_DELTA_CTS |
                                                                   comport::MODEM_DELTA_DSR));
        if (dtr_)
            send_control(*dtr_ ? comport::CONTROL_DTR_ON : comport::CONTROL_DTR_OFF);
        if (rts_ && !settings().flow.cts_out_flow)
            send_control(*rts_ ? comport::CONTROL_RTS_ON : comport::CONTROL_RTS_OFF);
    }
    dtr_.reset();
    rts_.reset();
    if (!held_.isEmpty()) {
        const QByteArray held = std::exchange(held_, QByteArray());
        send_data(held.constData(), held.size());
    }
    if (!open_) {
        park_timer_.start(); // made while aside: kept a moment for a reopen
        return;
    }
    if (at_once)
        return;
    // Told from the event loop: a listener may start a whole send, which must not run
    // inside this socket's own read handler.
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_ || !ready())
                return;
            emit open_signals.ready();
            if (ready() && !rx_.isEmpty() && (monitor_ & EventRxChar)) {
                gate_.deliver([this] {
                    if (ready() && !rx_.isEmpty())
                        emit rx_chars(rx_.size());
                });
            }
        },
        Qt::QueuedConnection);
}

void NetworkPort::on_open_timeout()
{
    if (stage_ == Stage::Negotiating)
        fail_opening(QStringLiteral("the server did not answer the RFC 2217 negotiation within %1 s")
                         .arg(kNetworkConnectTimeoutMs / 1000));
    else if (stage_ == Stage::LookingUp || stage_ == Stage::Connecting)
        fail_opening(connect_failure_reason(ETIMEDOUT));
}

void NetworkPort::fail_opening(const QString& reason)
{
    const bool tell = open_;
    end_connection();
    if (!tell)
        return; // made while aside: nobody waits for it
    open_ = false;
    last_error_ = reason;
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, reason] {
            if (generation == generation_)
                emit open_signals.failed(reason);
        },
        Qt::QueuedConnection);
}

void NetworkPort::drop_connect_attempt()
{
    if (lookup_id_ >= 0)
        QHostInfo::abortHostLookup(std::exchange(lookup_id_, -1));
    connect_notifier_.reset();
    if (connect_fd_ >= 0)
        ::close(std::exchange(connect_fd_, -1));
    open_timer_.stop();
}

