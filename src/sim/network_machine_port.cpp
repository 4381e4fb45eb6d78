/*
 * Plays the machine's end of a serial device server over TCP, either raw or speaking RFC 2217. A
 * new connection replaces the old one and resets the per-connection line state. Under RFC 2217,
 * on_client_bytes splits negotiation and COM-PORT commands (handle_event) from data. Data goes
 * straight into rx_ unless flow control is held or a backlog remains; otherwise it queues in
 * line_, and carry_line, ticked every millisecond, moves it into rx_ at the rate the line settings
 * allow. The control's writes pass through watch_control, which can stop or restart that line,
 * before they go out to the PC.
 */
#include "sim/network_machine_port.h"

namespace {
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
// What the server keeps for its line; past that it reads no more from the PC, and the
// network holds the rest.
constexpr qsizetype kLineBuffer = 4096;
} // namespace

NetworkMachinePort::NetworkMachinePort(NetworkScheme scheme, QHostAddress host, quint16 port)
    : scheme_(scheme), host_(std::move(host)), port_(port)
{
    connect(&server_, &QTcpServer::newConnection, this, &NetworkMachinePort::on_new_connection);
    // Every line timestamp, line_free_ns_ included, is nanoseconds on this clock, so it starts
    // once here and close() never restarts it.
    line_clock_.start();
    line_timer_.setInterval(1);
    line_timer_.setTimerType(Qt::PreciseTimer);
    connect(&line_timer_, &QTimer::timeout, this, &NetworkMachinePort::carry_line);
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
    // Opening an already listening port succeeds without listening again.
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
    // Bytes still waiting on the line are dropped with the client, but rx_ keeps what the control
    // has not yet read.
    drop_client();
    server_.close();
    line_.clear();
    line_at_ = 0;
    line_timer_.stop();
}

void NetworkMachinePort::drop_client()
{
    if (client_) {
        // Signals are cut first so no readyRead from the old socket reaches on_client_bytes after
        // client_ changes.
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
    // Each pending connection is counted, but when several arrive together only the last stays
    // connected.
    while (QTcpSocket* next = server_.nextPendingConnection()) {
        // One PC at a time, as a device server's port: a new one replaces the old.
        drop_client();
        client_ = next;
        ++connections_;
        client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The socket buffers at most kLineBuffer, so a PC sending faster than the line carries is
        // held back by TCP itself.
        client_->setReadBufferSize(kLineBuffer);
        connect(client_, &QTcpSocket::readyRead, this, &NetworkMachinePort::on_client_bytes);
        decoder_.reset();
        // Clearing replied_ lets the negotiation replies go out again to the new PC.
        replied_.clear();
        settings_ = LineSettings{};
        // A new connection's line starts without flow control; what the last one left
        // on the line still goes out.
        holds_flow_ = false;
        line_stopped_ = false;
        flow_answers_ = 0;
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
    // Verb and option are each one byte, so verb << 8 | option names each pair uniquely; a pair is
    // sent at most once per connection, which stops endless mutual confirmations.
    if (replied_.insert(verb << 8 | option).second)
        send(telnet_command(verb, option));
}

void NetworkMachinePort::notify_modem_state()
{
    if (scheme_ != NetworkScheme::Rfc2217 || !settings_.com_port_agreed)
        return;
    // Crossed lines: this end's RTS shows to the PC as CTS and its DTR as DSR, and nothing is sent
    // before the PC has agreed to the COM-PORT option.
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
        // Only the COM-PORT and BINARY options the PC offers are accepted; any other gets DONT.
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
        // A command with no value byte reads as value 0.
        const int byte = value.isEmpty() ? 0 : static_cast<unsigned char>(value[0]);
        using namespace comport;
        switch (command) {
        case SET_BAUDRATE:
            // The baud is four bytes, most significant first: 00 00 25 80 gives 9600.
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
            // Values up to the hardware-flow code are flow requests, which answer_flow_request
            // confirms itself, so the return skips the generic echo below.
            if (byte <= CONTROL_FLOW_HARDWARE) {
                answer_flow_request(command, byte);
                return;
            }
            if (byte == CONTROL_DTR_ON || byte == CONTROL_DTR_OFF)
                settings_.dtr = byte == CONTROL_DTR_ON;
            else if (byte == CONTROL_RTS_ON || byte == CONTROL_RTS_OFF)
                settings_.rts = byte == CONTROL_RTS_ON;
            // cts() reports the PC's RTS, so a change raises cts_changed, and only when EventCts
            // is monitored.
            if (settings_.rts != rts_before && (monitor_ & EventCts)) {
                gate_.deliver([this] {
                    emit cts_changed();
                });
            }
            break;
        }
        case SET_MODEMSTATE_MASK: notify_modem_state(); break;
        case PURGE_DATA:
            ++settings_.purges;
            // A transmit purge discards only the backlog not yet carried; what already reached rx_
            // stays.
            if (byte == PURGE_TRANSMIT || byte == PURGE_BOTH) {
                line_.clear();
                line_at_ = 0;
            }
            break;
        default: break;
        }
        // The server confirms each command with its own number.
        send(com_port_command(static_cast<unsigned char>(command + SERVER_OFFSET), value));
        break;
    }
    }
}

void NetworkMachinePort::answer_flow_request(unsigned char command, int value)
{
    using namespace comport;
    // Refuse and Ignore still record the requested flow but leave holds_flow_ as it was.
    if (value != 0)
        settings_.flow = value; // 0 only asks which flow control the line has
    const bool holds = flow_answer_ != FlowAnswer::Refuse && flow_answer_ != FlowAnswer::Ignore;
    if (holds && value != 0)
        holds_flow_ = value != CONTROL_FLOW_NONE;
    // Without flow control nothing can hold the line stopped, so an earlier XOFF is released and
    // any backlog resumes.
    if (!holds_flow_)
        line_stopped_ = false;
    restart_line();
    if (flow_answer_ == FlowAnswer::Ignore || (flow_answer_ == FlowAnswer::Once && flow_answers_ > 0))
        return;
    ++flow_answers_;
    // Under Refuse holds_flow_ stays false, so the PC is told there is no flow control.
    const auto held = static_cast<unsigned char>(holds_flow_ ? settings_.flow : CONTROL_FLOW_NONE);
    send(com_port_command(static_cast<unsigned char>(command + SERVER_OFFSET), held));
}

void NetworkMachinePort::on_client_bytes()
{
    if (!client_)
        return;
    // With 3000 bytes waiting, at most 1096 are read; at 0 room carry_line queues another read
    // once the backlog falls under half.
    const qsizetype room = kLineBuffer - line_backlog();
    if (room <= 0)
        return; // read again once the line has taken some
    const QByteArray bytes = client_->read(room);
    const qsizetype before = rx_.size();
    QByteArray data;
    qsizetype piece = 0;
    // Data before a command goes first: a purge throws away only what came before it.
    const auto pass_on = [&] {
        if (data.isEmpty())
            return;
        piece += data.size();
        // Once a backlog exists, new data queues behind it even without flow control, so bytes
        // keep their order.
        if (holds_flow_ || line_backlog() > 0) {
            if (line_backlog() == 0)
                line_free_ns_ = std::max(line_free_ns_, line_clock_.nsecsElapsed()); // an idle line starts now
            line_.append(data);
            if (!line_timer_.isActive())
                line_timer_.start();
        } else {
            rx_.append(data);
        }
        data.clear();
    };
    take_network_bytes(scheme_ == NetworkScheme::Rfc2217 ? &decoder_ : nullptr, bytes, data,
                       [&](const TelnetEvent& e) {
                           pass_on();
                           handle_event(e);
                       });
    pass_on();
    // Only data bytes count toward the piece, not telnet commands.
    largest_piece_ = std::max(largest_piece_, piece);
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
    if (on)
        restart_line();
}

bool NetworkMachinePort::watch_control(const char* data, qsizetype size)
{
    if (!holds_flow_ || settings_.flow != comport::CONTROL_FLOW_XONXOFF)
        return true;
    // The scan runs backwards, so the last flow byte in a write decides: XOFF then XON leaves the
    // line running.
    for (qsizetype i = size; i-- > 0;) {
        if (data[i] == kXoff || data[i] == kXon) {
            line_stopped_ = data[i] == kXoff;
            break;
        }
    }
    if (!line_stopped_)
        restart_line();
    // Only Swallow keeps the flow bytes from the PC; write then strips them.
    return flow_answer_ != FlowAnswer::Swallow;
}

qint64 NetworkMachinePort::line_byte_ns() const
{
    const int data_bits = settings_.data_bits > 0 ? settings_.data_bits : 8;
    // Start bit, data, optional parity, stop bits; unset data bits count as 8 and unset stop size
    // as 1. At 9600 baud, 8N1 is 10 bits, 1,041,666 ns a byte; a rate of 0 is taken as 1.
    const int bits = 1 + data_bits + (settings_.parity > comport::PARITY_NONE ? 1 : 0) + std::max(1, settings_.stop_size);
    return 1'000'000'000LL * bits / std::max(1, baud_rate());
}

void NetworkMachinePort::carry_line()
{
    const auto stopped = [this] {
        if (!holds_flow_)
            return false;
        if (settings_.flow == comport::CONTROL_FLOW_XONXOFF)
            return line_stopped_;
        // With hardware flow the line stops while this end's RTS is down.
        return settings_.flow == comport::CONTROL_FLOW_HARDWARE && !rts_;
    };
    const qint64 now = line_clock_.nsecsElapsed();
    const qint64 byte_ns = line_byte_ns();
    // A late tick catches up: the line ran meanwhile.
    while (line_at_ < line_.size() && line_free_ns_ <= now && !stopped()) {
        rx_.append(line_.at(line_at_++));
        line_free_ns_ += byte_ns;
        // The control reads each character as it comes, and may say stop at once.
        gate_.deliver([this] {
            if (!rx_.isEmpty())
                emit rx_chars(rx_.size());
        });
    }
    if (line_at_ >= line_.size()) {
        line_.clear();
        line_at_ = 0;
    }
    // The socket is read again only when the backlog is below half; queueing runs that read after
    // this tick returns.
    if (client_ && client_->bytesAvailable() > 0 && line_backlog() < kLineBuffer / 2)
        QMetaObject::invokeMethod(this, &NetworkMachinePort::on_client_bytes, Qt::QueuedConnection);
    // The timer stops when the line is empty or stopped; restart_line starts it again.
    if (line_backlog() == 0 || stopped())
        line_timer_.stop();
}

void NetworkMachinePort::restart_line()
{
    if (line_backlog() == 0 || line_timer_.isActive())
        return;
    // A line that stood stopped starts again from now.
    line_free_ns_ = std::max(line_free_ns_, line_clock_.nsecsElapsed());
    line_timer_.start();
}

void NetworkMachinePort::write(const char* data, qsizetype size)
{
    if (size <= 0)
        return;
    QByteArray bytes(data, size);
    // Flow bytes update the line even with no client connected.
    if (!watch_control(data, size)) {
        bytes.removeIf([](char c) { return c == kXon || c == kXoff; });
        if (bytes.isEmpty())
            return;
    }
    if (!client_)
        return;
    // Under RFC 2217 data is telnet-escaped so it cannot read as a command.
    send(scheme_ == NetworkScheme::Rfc2217 ? telnet_escape(bytes.constData(), bytes.size()) : bytes);
}

QByteArray NetworkMachinePort::read_all()
{
    QByteArray out;
    // Swapping hands all received bytes over and leaves rx_ empty.
    out.swap(rx_);
    return out;
}
