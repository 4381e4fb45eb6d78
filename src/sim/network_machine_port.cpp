#include "sim/network_machine_port.h"

NetworkMachinePort::NetworkMachinePort(NetworkScheme scheme, QHostAddress host, quint16 port)
    : scheme_(scheme), host_(std::move(host)), port_(port)
{
    connect(&server_, &QTcpServer::newConnection, this, &NetworkMachinePort::on_new_connection);
}

NetworkMachinePort::~NetworkMachinePort()
{
    close();
}

QString NetworkMachinePort::address_text() const
{
    QString host = host_.toString();
    if (host_ == QHostAddress::Any || host_ == QHostAddress::AnyIPv4 || host_.isNull())
        host = QStringLiteral("127.0.0.1");
    else if (host_ == QHostAddress::AnyIPv6)
        host = QStringLiteral("::1");
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return network_scheme_name(scheme_) + QStringLiteral("://") + host + u':' + QString::number(listening_port());
}

OpenResult NetworkMachinePort::open()
{
    if (server_.isListening())
        return {};
    if (!server_.listen(host_, port_)) {
        last_error_ = server_.errorString();
        return OpenResult::failed(OpenProblem::Other, last_error_);
    }
    return {};
}

void NetworkMachinePort::close()
{
    drop_client();
    server_.close();
}

void NetworkMachinePort::drop_client()
{
    if (client_) {
        client_->disconnect(this);
        // As a server whose port closes: what was written still goes, then the end.
        client_->disconnectFromHost();
        if (client_->state() != QAbstractSocket::UnconnectedState)
            client_->abort();
        client_->deleteLater();
        client_ = nullptr;
    }
    gate_.clear();
}

void NetworkMachinePort::on_new_connection()
{
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        // One PC at a time, as a device server's port: a new one replaces the old.
        drop_client();
        client_ = next;
        ++connections_;
        client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client_, &QTcpSocket::readyRead, this, &NetworkMachinePort::on_client_bytes);
        decoder_.reset();
        replied_.clear();
        settings_ = LineSettings{};
        if (scheme_ == NetworkScheme::Rfc2217) {
            reply_once(telnet::DO, telnet::COM_PORT_OPTION);
            reply_once(telnet::WILL, telnet::BINARY);
            reply_once(telnet::DO, telnet::BINARY);
        }
    }
}

void NetworkMachinePort::send(const QByteArray& bytes)
{
    if (!client_)
        return;
    client_->write(bytes);
    client_->flush();
}

void NetworkMachinePort::reply_once(unsigned char verb, unsigned char option)
{
    if (replied_.insert(verb << 8 | option).second)
        send(telnet_command(verb, option));
}

void NetworkMachinePort::notify_modem_state()
{
    if (scheme_ != NetworkScheme::Rfc2217 || !settings_.com_port_agreed)
        return;
    unsigned char state = 0;
    if (rts_)
        state |= comport::MODEM_CTS;
    if (dtr_)
        state |= comport::MODEM_DSR;
    send(com_port_command(comport::NOTIFY_MODEMSTATE + comport::SERVER_OFFSET, state));
}

void NetworkMachinePort::handle_event(const TelnetEvent& e)
{
    using namespace telnet;
    using Kind = TelnetEvent::Kind;
    switch (e.kind) {
    case Kind::Will:
        if (e.option == COM_PORT_OPTION)
            settings_.com_port_agreed = true;
        if (e.option == BINARY)
            settings_.binary_agreed = true;
        reply_once(e.option == COM_PORT_OPTION || e.option == BINARY ? DO : DONT, e.option);
        break;
    case Kind::Do:
        reply_once(e.option == BINARY ? WILL : WONT, e.option);
        break;
    case Kind::Wont:
    case Kind::Dont: break;
    case Kind::Subnegotiation: {
        if (e.option != COM_PORT_OPTION || e.payload.isEmpty())
            break;
        const auto command = static_cast<unsigned char>(e.payload[0]);
        const QByteArray value = e.payload.mid(1);
        const int byte = value.isEmpty() ? 0 : static_cast<unsigned char>(value[0]);
        using namespace comport;
        switch (command) {
        case SET_BAUDRATE:
            if (value.size() == 4) {
                quint32 baud = 0;
                for (char c : value)
                    baud = baud << 8 | static_cast<unsigned char>(c);
                settings_.baud = static_cast<int>(baud);
                ::LineSettings line = settings();
                line.baud = settings_.baud;
                apply(line);
            }
            break;
        case SET_DATASIZE: settings_.data_bits = byte; break;
        case SET_PARITY: settings_.parity = byte; break;
        case SET_STOPSIZE: settings_.stop_size = byte; break;
        case SET_CONTROL: {
            const bool rts_before = settings_.rts;
            if (byte >= CONTROL_FLOW_NONE && byte <= CONTROL_FLOW_HARDWARE)
                settings_.flow = byte;
            else if (byte == CONTROL_DTR_ON || byte == CONTROL_DTR_OFF)
                settings_.dtr = byte == CONTROL_DTR_ON;
            else if (byte == CONTROL_RTS_ON || byte == CONTROL_RTS_OFF)
                settings_.rts = byte == CONTROL_RTS_ON;
            if (settings_.rts != rts_before && (monitor_ & EventCts)) {
                gate_.deliver([this] {
                    emit cts_changed();
                });
            }
            break;
        }
        case SET_MODEMSTATE_MASK: notify_modem_state(); break;
        case PURGE_DATA: ++settings_.purges; break;
        default: break;
        }
        // The server confirms each command with its own number.
        send(com_port_command(static_cast<unsigned char>(command + SERVER_OFFSET), value));
        break;
    }
    }
}

void NetworkMachinePort::on_client_bytes()
{
    if (!client_)
        return;
    const QByteArray bytes = client_->readAll();
    const qsizetype before = rx_.size();
    for (const TelnetEvent& e : take_network_bytes(scheme_ == NetworkScheme::Rfc2217 ? &decoder_ : nullptr, bytes, rx_))
        handle_event(e);
    if (rx_.size() > before) {
        gate_.deliver([this] {
            if (!rx_.isEmpty())
                emit rx_chars(rx_.size());
        });
    }
}

void NetworkMachinePort::set_dtr(bool on)
{
    dtr_ = on;
    notify_modem_state();
}

void NetworkMachinePort::set_rts(bool on)
{
    rts_ = on;
    notify_modem_state();
}

void NetworkMachinePort::write(const char* data, qsizetype size)
{
    if (!client_ || size <= 0)
        return;
    send(scheme_ == NetworkScheme::Rfc2217 ? telnet_escape(data, size) : QByteArray(data, size));
}

QByteArray NetworkMachinePort::read_all()
{
    QByteArray out;
    out.swap(rx_);
    return out;
}
