#include "transfer/network_port.h"

#include "transfer/wire_pacer.h"

#include <QCoreApplication>
#include <optional>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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

NetworkPort::NetworkPort()
{
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkPort::on_ready_read);
    // The first word on the loss is the one that says why; later writes only add
    // "not connected".
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if ((connected_ || parked_) && loss_reason_.isEmpty())
            loss_reason_ = connection_lost_reason(error, socket_.errorString());
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if ((connected_ || parked_) && loss_reason_.isEmpty())
            loss_reason_ = connection_lost_reason(QAbstractSocket::RemoteHostClosedError, QString());
    });
    park_timer_.setSingleShot(true);
    park_timer_.setInterval(1000);
    connect(&park_timer_, &QTimer::timeout, this, &NetworkPort::end_connection);
    // Deferred: the loss may be noticed inside a write, in the middle of the send loop.
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkPort::on_socket_gone, Qt::QueuedConnection);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkPort::on_socket_gone, Qt::QueuedConnection);
}

NetworkPort::~NetworkPort()
{
    on_line_closed = nullptr;
    close();
    end_connection();
}

void NetworkPort::set_baud_rate(int baud)
{
    baud_ = baud;
    if (connected_ && is_rfc2217())
        send_raw(com_port_set_baud(static_cast<quint32>(baud_)));
}

void NetworkPort::set_data_bits(int bits)
{
    data_bits_ = bits;
    if (connected_ && is_rfc2217())
        send_raw(com_port_command(comport::SET_DATASIZE, static_cast<unsigned char>(data_bits_)));
}

void NetworkPort::set_parity(Parity parity)
{
    parity_ = parity;
    if (connected_ && is_rfc2217())
        send_line_settings();
}

void NetworkPort::set_stop_bits(int bits)
{
    stop_bits_ = bits;
    if (connected_ && is_rfc2217())
        send_line_settings();
}

void NetworkPort::set_flow(const FlowSettings& flow)
{
    const bool hardware_changed = flow.cts_out_flow != flow_.cts_out_flow;
    flow_ = flow;
    // The program reads XON/XOFF itself; only the CTS hold is left to the server.
    if (connected_ && is_rfc2217() && hardware_changed)
        send_control(flow_.cts_out_flow ? comport::CONTROL_FLOW_HARDWARE : comport::CONTROL_FLOW_NONE);
}

void NetworkPort::set_dtr(bool on)
{
    if (connected_ && is_rfc2217())
        send_control(on ? comport::CONTROL_DTR_ON : comport::CONTROL_DTR_OFF);
}

void NetworkPort::set_rts(bool on)
{
    // With hardware flow the server's line driver owns RTS.
    if (connected_ && is_rfc2217() && !flow_.cts_out_flow)
        send_control(on ? comport::CONTROL_RTS_ON : comport::CONTROL_RTS_OFF);
}

void NetworkPort::send_control(unsigned char value)
{
    send_raw(com_port_command(comport::SET_CONTROL, value));
}

void NetworkPort::send_line_settings()
{
    using namespace comport;
    send_raw(com_port_set_baud(static_cast<quint32>(baud_)) +
             com_port_command(SET_DATASIZE, static_cast<unsigned char>(data_bits_)) +
             com_port_command(SET_PARITY, parity_ == Parity::Even  ? PARITY_EVEN
                                          : parity_ == Parity::Odd ? PARITY_ODD
                                                                   : PARITY_NONE) +
             com_port_command(SET_STOPSIZE, stop_bits_ == 2 ? STOPSIZE_2 : STOPSIZE_1));
}

void NetworkPort::send_raw(const QByteArray& bytes)
{
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return;
    socket_.write(bytes);
    socket_.flush();
}

void NetworkPort::fail_open(const QString& reason)
{
    last_error_ = reason;
    close();
}

bool NetworkPort::wait_until(const std::function<bool()>& done, const QDeadlineTimer& deadline)
{
    const quint64 generation = generation_;
    QTimer wake;
    wake.setSingleShot(true);
    while (!done()) {
        if (generation != generation_ || deadline.hasExpired())
            return false;
        wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return generation == generation_;
}

bool NetworkPort::open()
{
    close();
    last_error_.clear();
    if (parked_ && parked_device_ == device_ && socket_.state() == QAbstractSocket::ConnectedState &&
        loss_reason_.isEmpty()) {
        // The same server again: the connection it still has is taken up, set up anew.
        park_timer_.stop();
        parked_ = false;
        take_socket_bytes(false);
        rx_.clear();
        connected_ = true;
        if (is_rfc2217()) {
            send_line_settings();
            send_control(flow_.cts_out_flow ? comport::CONTROL_FLOW_HARDWARE : comport::CONTROL_FLOW_NONE);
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
    if (baud_ <= 0) {
        last_error_ = QStringLiteral("%1 is no baud rate").arg(baud_);
        return false;
    }
    // The handshake 4 asks the port to hold output while CTS is low; raw TCP carries
    // no modem lines that could tell.
    if (!is_rfc2217() && (monitor_ & EventCts)) {
        last_error_ = QStringLiteral("raw TCP has no modem lines for the hardware handshake; use rfc2217:// or the "
                                     "software handshake");
        return false;
    }
    const QDeadlineTimer deadline(kNetworkConnectTimeoutMs);
    if (!connect_socket(deadline))
        return false;
    if (is_rfc2217() && !negotiate(deadline))
        return false;
    return true;
}

bool NetworkPort::connect_socket(const QDeadlineTimer& deadline)
{
    const NetworkAddress address = *parse_network_address(device_).address;
    const quint64 generation = generation_;
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(address.host)) {
        addresses.append(literal);
    } else {
        // The lookup runs in Qt's own threads; the program goes on meanwhile.
        // Shared: an answer that comes after we gave up must find somewhere to go.
        auto answer = std::make_shared<std::optional<QHostInfo>>();
        const int id = QHostInfo::lookupHost(address.host, this, [answer](const QHostInfo& info) { *answer = info; });
        if (!wait_until([&] { return answer->has_value(); }, deadline)) {
            QHostInfo::abortHostLookup(id);
            if (generation == generation_)
                fail_open(connect_failure_reason(ETIMEDOUT));
            return false;
        }
        const QHostInfo& result = **answer;
        if (result.error() != QHostInfo::NoError || result.addresses().isEmpty()) {
            fail_open(lookup_failure_reason(result.error(), result.errorString()));
            return false;
        }
        addresses = result.addresses();
    }

    int last_error = ETIMEDOUT;
    for (const QHostAddress& a : std::as_const(addresses)) {
        sockaddr_storage sa{};
        socklen_t len = 0;
        if (!to_sockaddr(a, address.port, sa, len))
            continue;
        const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_error = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                QSocketNotifier writable(fd, QSocketNotifier::Write);
                bool ready = false;
                connect(&writable, &QSocketNotifier::activated, this, [&] {
                    ready = true;
                    writable.setEnabled(false);
                });
                if (!wait_until([&] { return ready; }, deadline)) {
                    ::close(fd);
                    if (generation == generation_)
                        fail_open(connect_failure_reason(ETIMEDOUT));
                    return false;
                }
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            ::close(fd);
            last_error = error;
            continue;
        }
        // Each byte goes out when written: bytes held back for a fuller packet would
        // reach the server late and in a burst, past the line's pace.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!socket_.setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            last_error = EBADF;
            continue;
        }
        connected_ = true;
        loss_reported_ = false;
        loss_reason_.clear();
        return true;
    }
    fail_open(connect_failure_reason(last_error));
    return false;
}

bool NetworkPort::negotiate(const QDeadlineTimer& deadline)
{
    using namespace telnet;
    replied_.clear();
    decoder_.reset();
    com_port_agreed_ = com_port_refused_ = false;
    cts_ = dsr_ = true;
    reply_once(WILL, BINARY);
    reply_once(DO, BINARY);
    reply_once(WILL, COM_PORT_OPTION);
    const quint64 generation = generation_;
    if (!wait_until([this] { return com_port_agreed_ || com_port_refused_ || !connected_; }, deadline)) {
        if (generation == generation_)
            fail_open(QStringLiteral("the server did not answer the RFC 2217 negotiation within %1 s")
                          .arg(kNetworkConnectTimeoutMs / 1000));
        return false;
    }
    if (!connected_) {
        if (last_error_.isEmpty())
            last_error_ = QStringLiteral("the server closed the connection");
        return false;
    }
    if (com_port_refused_) {
        fail_open(QStringLiteral("the server does not offer RFC 2217 (COM-PORT-OPTION); use tcp:// for a raw port"));
        return false;
    }
    send_line_settings();
    send_control(flow_.cts_out_flow ? comport::CONTROL_FLOW_HARDWARE : comport::CONTROL_FLOW_NONE);
    send_raw(com_port_command(comport::SET_MODEMSTATE_MASK, comport::MODEM_CTS | comport::MODEM_DSR |
                                                               comport::MODEM_DELTA_CTS | comport::MODEM_DELTA_DSR));
    return true;
}

void NetworkPort::reply_once(unsigned char verb, unsigned char option)
{
    if (replied_.insert(verb << 8 | option).second)
        send_raw(telnet_command(verb, option));
}

void NetworkPort::handle_event(const TelnetEvent& e)
{
    using namespace telnet;
    using Kind = TelnetEvent::Kind;
    const bool wanted = e.option == BINARY || e.option == SGA || e.option == COM_PORT_OPTION;
    switch (e.kind) {
    case Kind::Do:
        if (e.option == COM_PORT_OPTION)
            com_port_agreed_ = true;
        reply_once(wanted ? WILL : WONT, e.option);
        break;
    case Kind::Dont:
        if (e.option == COM_PORT_OPTION)
            com_port_refused_ = true;
        break;
    case Kind::Will:
        reply_once(wanted ? DO : DONT, e.option);
        break;
    case Kind::Wont: break;
    case Kind::Subnegotiation:
        if (e.option != COM_PORT_OPTION || e.payload.size() < 2)
            break;
        if (static_cast<unsigned char>(e.payload[0]) == comport::NOTIFY_MODEMSTATE + comport::SERVER_OFFSET) {
            const auto state = static_cast<unsigned char>(e.payload[1]);
            const bool cts = state & comport::MODEM_CTS;
            dsr_ = state & comport::MODEM_DSR;
            if (cts != cts_) {
                cts_ = cts;
                if ((monitor_ & EventCts) && connected_) {
                    gate_.deliver([this] {
                        if (connected_ && on_cts_changed)
                            on_cts_changed();
                    });
                }
            }
        }
        break;
    }
}

void NetworkPort::take_socket_bytes(bool deliver)
{
    if (!socket_.isOpen())
        return;
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty())
        return;
    const qsizetype before = rx_.size();
    const bool was_failed = decoder_.failed();
    take_network_bytes(is_rfc2217() ? &decoder_ : nullptr, bytes, rx_,
                       [this](const TelnetEvent& e) { handle_event(e); });
    if (decoder_.failed() && !was_failed) {
        // A server that breaks the Telnet framing cannot be read on: the connection ends
        // with its reason, once the data before the break has been handed over.
        if (loss_reason_.isEmpty())
            loss_reason_ = decoder_.failure();
        QMetaObject::invokeMethod(this, &NetworkPort::on_socket_gone, Qt::QueuedConnection);
    }
    if (deliver && rx_.size() > before && (monitor_ & EventRxChar)) {
        gate_.deliver([this] {
            if (connected_ && on_rx_chars && !rx_.isEmpty())
                on_rx_chars(rx_.size());
        });
    }
}

void NetworkPort::on_ready_read()
{
    take_socket_bytes(connected_);
    if (!connected_)
        rx_.clear(); // a closed port takes nothing in
}

void NetworkPort::on_socket_gone()
{
    if (parked_ && !loss_reason_.isEmpty()) {
        end_connection(); // nobody had the port open: nothing to report
        return;
    }
    if (!connected_ || loss_reported_ || loss_reason_.isEmpty())
        return;
    // What came before the loss is the machine's: hand it over first.
    take_socket_bytes(true);
    if (!connected_)
        return;
    loss_reported_ = true;
    const QString reason = loss_reason_;
    close();
    last_error_ = reason;
    if (on_line_closed)
        on_line_closed(reason);
}

void NetworkPort::close()
{
    ++generation_;
    gate_.clear();
    rx_.clear();
    if (parked_)
        return; // already aside: a second close must not end what a reopen is to take up
    if (connected_ && loss_reason_.isEmpty()) {
        // Kept aside for a reopen; bytes written so far still go out meanwhile.
        connected_ = false;
        socket_.flush();
        parked_ = true;
        parked_device_ = device_;
        park_timer_.start();
        return;
    }
    connected_ = false;
    end_connection();
}

void NetworkPort::end_connection()
{
    park_timer_.stop();
    const bool was_connected = parked_ || socket_.state() == QAbstractSocket::ConnectedState;
    parked_ = false;
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        if (was_connected) {
            // Whatever was written goes out before the connection ends; what the server
            // still sends is read away, so the system closes with a FIN, not a reset that
            // could cost the server the last bytes it has not yet put on the line.
            socket_.flush();
            socket_.readAll();
            socket_.disconnectFromHost();
        }
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.abort();
    }
    rx_.clear();
}

void NetworkPort::write(const char* data, qsizetype size)
{
    if (!connected_ || size <= 0 || !loss_reason_.isEmpty())
        return;
    QByteArray escaped;
    if (is_rfc2217() && std::memchr(data, 0xFF, static_cast<size_t>(size))) {
        escaped = telnet_escape(data, size);
        data = escaped.constData();
        size = escaped.size();
    }
    if (socket_.bytesToWrite() == 0) {
        // Straight to the system: through the socket's buffer every byte of a paced send
        // would switch its write notifier on and off, waking the event loop twice.
        const ssize_t sent = ::send(static_cast<int>(socket_.socketDescriptor()), data, static_cast<size_t>(size),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == size)
            return;
        if (sent > 0) {
            data += sent;
            size -= sent;
        }
        // The rest goes the socket's way: it waits for room, and tells of a lost connection.
    }
    socket_.write(data, size);
    socket_.flush();
}

qsizetype NetworkPort::output_queue() const
{
    return socket_.bytesToWrite();
}

qsizetype NetworkPort::unconfirmed_bytes() const
{
    const int fd = static_cast<int>(socket_.socketDescriptor());
    int unsent = 0;
    // SIOCOUTQ, which is TIOCOUTQ's number.
    if (!connected_ || fd < 0 || ::ioctl(fd, TIOCOUTQ, &unsent) != 0)
        return 0;
    return unsent;
}

QByteArray NetworkPort::read_all()
{
    QByteArray out;
    out.swap(rx_);
    return out;
}

void NetworkPort::drain()
{
    if (!connected_)
        return;
    socket_.flush();
    // Bytes the server has not acknowledged yet (SIOCOUTQ, which is TIOCOUTQ's number).
    const int fd = static_cast<int>(socket_.socketDescriptor());
    QDeadlineTimer deadline(1000);
    int unsent = 0;
    while (::ioctl(fd, TIOCOUTQ, &unsent) == 0 && unsent > 0 && !deadline.hasExpired())
        ::usleep(1000);
    const int bits = 1 + data_bits_ + (parity_ == Parity::None ? 0 : 1) + stop_bits_;
    ::usleep(static_cast<useconds_t>(1'000'000LL * bits * (WirePacer::kMaxAheadBytes + 1) / std::max(1, baud_)));
}

void NetworkPort::purge_read()
{
    take_socket_bytes(false);
    rx_.clear();
}

void NetworkPort::purge_read_write()
{
    purge_read();
    if (connected_ && is_rfc2217())
        send_raw(com_port_command(comport::PURGE_DATA, comport::PURGE_BOTH));
}
