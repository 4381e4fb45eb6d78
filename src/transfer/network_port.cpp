#include "transfer/network_port.h"

#include "transfer/far_end_pacing.h"
#include "transfer/wire_pacer.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// How long after the data stops a server that holds the flow is asked how far it has
// read, so the end of a send learns that every byte was taken.
constexpr int progress_look_ms = 50;

// The program still reads the machine's XON/XOFF and CTS itself; a server that also
// holds its line on them stops within a character, where the program's own stop comes
// a network's round trip late.
qint64 now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

unsigned char flow_value(const FlowSettings& flow)
{
    if (flow.cts_out_flow)
        return comport::CONTROL_FLOW_HARDWARE;
    return flow.far_end_xon_xoff ? comport::CONTROL_FLOW_XONXOFF : comport::CONTROL_FLOW_NONE;
}

} // namespace

NetworkPort::NetworkPort()
{
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkPort::on_ready_read);
    // The first word on the loss is the one that says why; later writes only add
    // "not connected".
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (stage_ >= Stage::Negotiating && loss_reason_.isEmpty())
            loss_reason_ = connection_lost_reason(error, socket_.errorString());
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (stage_ >= Stage::Negotiating && loss_reason_.isEmpty())
            loss_reason_ = connection_lost_reason(QAbstractSocket::RemoteHostClosedError, QString());
    });
    answer_timer_.setSingleShot(true);
    answer_timer_.setInterval(FarEndFlow::kAnswerTimeoutMs);
    connect(&answer_timer_, &QTimer::timeout, this, [this] { far_end_.answers_late(); });
    progress_timer_.setSingleShot(true);
    progress_timer_.setInterval(progress_look_ms);
    connect(&progress_timer_, &QTimer::timeout, this, [this] {
        if (!ready() || !far_end_.confirmed())
            return;
        // While data still goes out, its writes ask.
        if (far_end_.sent_total() != progress_sent_) {
            progress_sent_ = far_end_.sent_total();
            progress_timer_.start();
        } else if (far_end_.wants_progress(1)) {
            send_flow_control(0);
        }
    });
    park_timer_.setSingleShot(true);
    park_timer_.setInterval(1000);
    connect(&park_timer_, &QTimer::timeout, this, &NetworkPort::end_connection);
    open_timer_.setSingleShot(true);
    // A coarse timer may give up 5 % early, before the time the reason names.
    open_timer_.setTimerType(Qt::PreciseTimer);
    connect(&open_timer_, &QTimer::timeout, this, &NetworkPort::on_open_timeout);
    // Deferred: the loss may be noticed inside a write, in the middle of the send loop.
    connect(&socket_, &QTcpSocket::disconnected, this, &NetworkPort::on_socket_gone, Qt::QueuedConnection);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkPort::on_socket_gone, Qt::QueuedConnection);
}

NetworkPort::~NetworkPort()
{
    disconnect(this, &SerialPort::line_closed, nullptr, nullptr);
    close();
    end_connection();
}

void NetworkPort::settings_applied(const LineSettings& before)
{
    if (!ready() || !is_rfc2217())
        return;
    const LineSettings& now = settings();
    if (now.baud != before.baud)
        send_raw(com_port_set_baud(static_cast<quint32>(now.baud)));
    if (now.data_bits != before.data_bits)
        send_raw(com_port_command(comport::SET_DATASIZE, static_cast<unsigned char>(now.data_bits)));
    if (now.parity != before.parity || now.stop_bits != before.stop_bits)
        send_line_settings();
    if (flow_value(now.flow) != flow_value(before.flow))
        send_flow_control(flow_value(now.flow));
}

unsigned char NetworkPort::flow_control_value() const
{
    return flow_value(settings().flow);
}

void NetworkPort::send_flow_control(unsigned char value)
{
    far_end_.asked(flow_control_value(), now_ns());
    if (!answer_timer_.isActive())
        answer_timer_.start();
    send_control(value);
}

void NetworkPort::take_flow_answer(unsigned char value)
{
    if (!far_end_.answered(value, now_ns()))
        return;
    flow_answer_at_ = rx_.size();
    if (far_end_.awaiting_answer())
        answer_timer_.start();
    else
        answer_timer_.stop();
    // A send held back by what the server had not read may go on; ask on while more
    // than a step is still unaccounted for.
    if (far_end_.wants_progress(progress_step()))
        send_flow_control(0);
}

qint64 NetworkPort::byte_ns() const
{
    const LineSettings& s = settings();
    const int bits = 1 + s.data_bits + (s.parity == Parity::None ? 0 : 1) + s.stop_bits;
    return 1'000'000'000LL * bits / std::max(1, s.baud);
}

qsizetype NetworkPort::progress_step() const
{
    // Often enough that what is unaccounted for stays well within the bound the send
    // keeps to, seldom enough that the answers cost little.
    return far_end_.holds_visibly() ? FarEndPacing::held_ahead_bytes(byte_ns()) / 4 : blind_unread_limit() / 3;
}

qsizetype NetworkPort::blind_unread_limit() const
{
    // At least what the line carries while an answer crosses the network, so a server
    // that reads all along never holds the send back.
    const qint64 paced = std::max<qint64>(1, WirePacer::paced_byte_ns(byte_ns()));
    return std::max<qsizetype>(FarEndPacing::blind_unread_bytes(byte_ns()),
                               static_cast<qsizetype>(3 * far_end_.round_trip_ns() / paced));
}

bool NetworkPort::far_end_behind() const
{
    return ready() && !far_end_.holds_visibly() && far_end_.unread() >= blind_unread_limit();
}

void NetworkPort::set_dtr(bool on)
{
    if (open_ && !ready())
        dtr_ = on; // goes to the server with the line's settings
    else if (ready() && is_rfc2217())
        send_control(on ? comport::CONTROL_DTR_ON : comport::CONTROL_DTR_OFF);
}

void NetworkPort::set_rts(bool on)
{
    if (open_ && !ready())
        rts_ = on;
    // With hardware flow the server's line driver owns RTS.
    else if (ready() && is_rfc2217() && !settings().flow.cts_out_flow)
        send_control(on ? comport::CONTROL_RTS_ON : comport::CONTROL_RTS_OFF);
}

void NetworkPort::send_control(unsigned char value)
{
    send_raw(com_port_command(comport::SET_CONTROL, value));
}

void NetworkPort::send_line_settings()
{
    using namespace comport;
    const LineSettings& s = settings();
    send_raw(com_port_set_baud(static_cast<quint32>(s.baud)) +
             com_port_command(SET_DATASIZE, static_cast<unsigned char>(s.data_bits)) +
             com_port_command(SET_PARITY, s.parity == Parity::Even  ? PARITY_EVEN
                                          : s.parity == Parity::Odd ? PARITY_ODD
                                                                   : PARITY_NONE) +
             com_port_command(SET_STOPSIZE, s.stop_bits == 2 ? STOPSIZE_2 : STOPSIZE_1));
}

void NetworkPort::send_raw(const QByteArray& bytes)
{
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return;
    socket_.write(bytes);
    socket_.flush();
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
        // SET-CONTROL's flow values; the modem-line values (BREAK, DTR, RTS) lie above.
        if (static_cast<unsigned char>(e.payload[0]) == comport::SET_CONTROL + comport::SERVER_OFFSET &&
            static_cast<unsigned char>(e.payload[1]) <= comport::CONTROL_FLOW_HARDWARE) {
            take_flow_answer(static_cast<unsigned char>(e.payload[1]));
            break;
        }
        if (static_cast<unsigned char>(e.payload[0]) == comport::NOTIFY_MODEMSTATE + comport::SERVER_OFFSET) {
            const auto state = static_cast<unsigned char>(e.payload[1]);
            const bool cts = state & comport::MODEM_CTS;
            dsr_ = state & comport::MODEM_DSR;
            if (cts != cts_) {
                cts_ = cts;
                if ((monitor_ & EventCts) && ready()) {
                    gate_.deliver([this] {
                        if (ready())
                            emit cts_changed();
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
    flow_answer_at_ = before;
    take_network_bytes(is_rfc2217() ? &decoder_ : nullptr, bytes, rx_,
                       [this](const TelnetEvent& e) { handle_event(e); });
    // Only what came after the server's confirmation shows that it passes the
    // machine's XON and XOFF on: before, any server does.
    if (far_end_.confirmed() && !far_end_.flow_byte_seen() && rx_.size() > flow_answer_at_) {
        const QByteArrayView after = QByteArrayView(rx_).sliced(flow_answer_at_);
        if (after.contains('\x11') || after.contains('\x13'))
            far_end_.saw_flow_byte();
    }
    if (decoder_.failed() && !was_failed) {
        // A server that breaks the Telnet framing cannot be read on: the connection ends
        // with its reason, once the data before the break has been handed over.
        if (loss_reason_.isEmpty())
            loss_reason_ = decoder_.failure();
        QMetaObject::invokeMethod(this, &NetworkPort::on_socket_gone, Qt::QueuedConnection);
    }
    if (deliver && rx_.size() > before && (monitor_ & EventRxChar)) {
        gate_.deliver([this] {
            if (ready() && !rx_.isEmpty())
                emit rx_chars(rx_.size());
        });
    }
}

void NetworkPort::on_ready_read()
{
    // What the machine sends during the negotiation waits for the port to be ready.
    take_socket_bytes(ready());
    if (!open_)
        rx_.clear(); // a closed port takes nothing in
    if (stage_ == Stage::Negotiating && loss_reason_.isEmpty())
        check_negotiation();
}

void NetworkPort::on_socket_gone()
{
    if (stage_ < Stage::Negotiating || loss_reason_.isEmpty())
        return;
    if (!open_) {
        end_connection(); // nobody had the port open: nothing to report
        return;
    }
    if (stage_ == Stage::Negotiating) {
        fail_opening(loss_reason_);
        return;
    }
    if (loss_reported_)
        return;
    // What came before the loss is the machine's: hand it over first.
    take_socket_bytes(true);
    if (!ready())
        return;
    loss_reported_ = true;
    const QString reason = loss_reason_;
    close();
    last_error_ = reason;
    emit line_closed(reason);
}

void NetworkPort::close()
{
    ++generation_;
    gate_.clear();
    rx_.clear();
    if (!open_)
        return; // already aside: a second close must not end what a reopen is to take up
    open_ = false;
    if (stage_ == Stage::Idle)
        return;
    if (!loss_reason_.isEmpty()) {
        end_connection();
        return;
    }
    // Kept aside for a reopen; bytes written so far still go out meanwhile, also those
    // held for a connection still being made.
    if (stage_ == Stage::Ready) {
        socket_.flush();
        park_timer_.start();
    }
}

void NetworkPort::end_connection()
{
    answer_timer_.stop();
    progress_timer_.stop();
    far_end_.reset();
    ++attempt_;
    drop_connect_attempt();
    park_timer_.stop();
    const bool was_connected = stage_ >= Stage::Negotiating || socket_.state() == QAbstractSocket::ConnectedState;
    stage_ = Stage::Idle;
    held_.clear();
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
    if (!open_ || size <= 0 || !loss_reason_.isEmpty())
        return;
    if (stage_ != Stage::Ready) {
        held_.append(data, size); // escaped, if need be, when it goes
        return;
    }
    send_data(data, size);
}

void NetworkPort::send_data(const char* data, qsizetype size)
{
    acknowledged_.invalidate();
    QByteArray escaped;
    if (is_rfc2217() && std::memchr(data, 0xFF, static_cast<size_t>(size))) {
        escaped = telnet_escape(data, size);
        data = escaped.constData();
        size = escaped.size();
    }
    far_end_.sent(size);
    if (far_end_.confirmed() && !progress_timer_.isActive()) {
        progress_sent_ = far_end_.sent_total();
        progress_timer_.start();
    }
    if (far_end_.confirmed() && far_end_.wants_progress(progress_step())) {
        // The question rides with the data: no write and no wake-up of its own.
        if (escaped.isEmpty())
            escaped = QByteArray(data, size);
        escaped += com_port_command(comport::SET_CONTROL, 0);
        far_end_.asked(flow_control_value(), now_ns());
        if (!answer_timer_.isActive())
            answer_timer_.start();
        data = escaped.constData();
        size = escaped.size();
    }
    put_on_socket(data, size);
}

void NetworkPort::put_on_socket(const char* data, qsizetype size)
{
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
    return socket_.bytesToWrite() + held_.size();
}

qsizetype NetworkPort::unconfirmed_bytes() const
{
    const int fd = static_cast<int>(socket_.socketDescriptor());
    int unsent = 0;
    // SIOCOUTQ, which is TIOCOUTQ's number.
    if (!ready() || fd < 0 || ::ioctl(fd, TIOCOUTQ, &unsent) != 0)
        return 0;
    return std::max<qsizetype>(unsent, far_end_unread());
}

QByteArray NetworkPort::read_all()
{
    QByteArray out;
    out.swap(rx_);
    return out;
}

void NetworkPort::drain()
{
    if (ready())
        socket_.flush();
}

int NetworkPort::ms_until_sent() const
{
    if (output_queue() > 0 || unconfirmed_bytes() > 0) {
        acknowledged_.invalidate();
        return -1;
    }
    if (!ready())
        return 0; // nothing of it will go any more
    if (!acknowledged_.isValid())
        acknowledged_.start();
    const LineSettings& s = settings();
    const int baud = std::max(1, s.baud);
    const int bits = 1 + s.data_bits + (s.parity == Parity::None ? 0 : 1) + s.stop_bits;
    // A server that holds the flow itself may still hold as much as the send ran ahead.
    const qsizetype ahead = far_end_holds_flow() ? FarEndPacing::held_ahead_bytes(byte_ns()) : WirePacer::kMaxAheadBytes;
    const qint64 crossing_ms = (1000LL * bits * (ahead + 1) + baud - 1) / baud;
    return static_cast<int>(std::max<qint64>(0, crossing_ms - acknowledged_.elapsed()));
}

void NetworkPort::purge_read()
{
    take_socket_bytes(false);
    rx_.clear();
}

void NetworkPort::purge_read_write()
{
    purge_read();
    held_.clear();
    if (ready() && is_rfc2217())
        send_raw(com_port_command(comport::PURGE_DATA, comport::PURGE_BOTH));
}
