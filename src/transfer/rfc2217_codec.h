#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// The Telnet framing a serial device server speaks (RFC 854) with its COM-PORT-OPTION
// (RFC 2217): command bytes, the option's sub-commands, and a decoder that splits what
// the server sends into data and commands. Data bytes 0xFF travel doubled.
namespace telnet {
inline constexpr unsigned char IAC = 255;
inline constexpr unsigned char DONT = 254;
inline constexpr unsigned char DO = 253;
inline constexpr unsigned char WONT = 252;
inline constexpr unsigned char WILL = 251;
inline constexpr unsigned char SB = 250;
inline constexpr unsigned char SE = 240;

inline constexpr unsigned char BINARY = 0;
inline constexpr unsigned char SGA = 3; // suppress go-ahead
inline constexpr unsigned char COM_PORT_OPTION = 44;
} // namespace telnet

namespace comport {
// Client to server; the server answers with the same number plus 100.
inline constexpr unsigned char SET_BAUDRATE = 1;
inline constexpr unsigned char SET_DATASIZE = 2;
inline constexpr unsigned char SET_PARITY = 3;
inline constexpr unsigned char SET_STOPSIZE = 4;
inline constexpr unsigned char SET_CONTROL = 5;
inline constexpr unsigned char NOTIFY_LINESTATE = 6;
inline constexpr unsigned char NOTIFY_MODEMSTATE = 7;
inline constexpr unsigned char SET_LINESTATE_MASK = 10;
inline constexpr unsigned char SET_MODEMSTATE_MASK = 11;
inline constexpr unsigned char PURGE_DATA = 12;
inline constexpr unsigned char SERVER_OFFSET = 100;

inline constexpr unsigned char PARITY_NONE = 1;
inline constexpr unsigned char PARITY_ODD = 2;
inline constexpr unsigned char PARITY_EVEN = 3;
inline constexpr unsigned char STOPSIZE_1 = 1;
inline constexpr unsigned char STOPSIZE_2 = 2;

inline constexpr unsigned char CONTROL_FLOW_NONE = 1;
inline constexpr unsigned char CONTROL_FLOW_XONXOFF = 2;
inline constexpr unsigned char CONTROL_FLOW_HARDWARE = 3;
inline constexpr unsigned char CONTROL_DTR_ON = 8;
inline constexpr unsigned char CONTROL_DTR_OFF = 9;
inline constexpr unsigned char CONTROL_RTS_ON = 11;
inline constexpr unsigned char CONTROL_RTS_OFF = 12;

inline constexpr unsigned char MODEM_CD = 0x80;
inline constexpr unsigned char MODEM_RI = 0x40;
inline constexpr unsigned char MODEM_DSR = 0x20;
inline constexpr unsigned char MODEM_CTS = 0x10;
inline constexpr unsigned char MODEM_DELTA_DSR = 0x02;
inline constexpr unsigned char MODEM_DELTA_CTS = 0x01;

inline constexpr unsigned char PURGE_RECEIVE = 1;  // the server's buffer of bytes from the line
inline constexpr unsigned char PURGE_TRANSMIT = 2; // the server's buffer of bytes for the line
inline constexpr unsigned char PURGE_BOTH = 3;
} // namespace comport

// Data for the wire: every 0xFF doubled.
QByteArray telnet_escape(const char* data, qsizetype size);
inline QByteArray telnet_escape(const QByteArray& data)
{
    return telnet_escape(data.constData(), data.size());
}
// IAC <verb> <option>, with verb one of WILL, WONT, DO, DONT.
QByteArray telnet_command(unsigned char verb, unsigned char option);
// IAC SB COM-PORT-OPTION <command> <value, 0xFF doubled> IAC SE.
QByteArray com_port_command(unsigned char command, const QByteArray& value);
QByteArray com_port_command(unsigned char command, unsigned char value);
// SET-BAUDRATE with the rate as four bytes, most significant first.
QByteArray com_port_set_baud(quint32 baud);

// What a Telnet peer said besides data.
struct TelnetEvent {
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation };
    Kind kind = Kind::Will;
    unsigned char option = 0;
    QByteArray payload; // a subnegotiation's bytes after the option, 0xFF undoubled

    bool operator==(const TelnetEvent&) const = default;
};

// The longest subnegotiation a peer may send, its option byte included. The longest
// real one (a COM-PORT-OPTION signature text) is far shorter; a peer that opens one
// and never ends it would otherwise have every later byte kept.
inline constexpr qsizetype kMaxTelnetSubnegotiation = 1024;

// Splits a Telnet byte stream into data and events. It keeps its place between
// calls, so a command cut in two by the network is read whole. Each event is handed
// over as soon as it is read, so a flood of commands is never queued.
//
// A subnegotiation longer than kMaxTelnetSubnegotiation breaks the stream: the decoder
// stops, keeps nothing more, and failure() says why, for the connection to be ended.
class TelnetDecoder {
public:
    using EventHandler = std::function<void(const TelnetEvent&)>;
    // Appends the data bytes of `size` bytes at `bytes` to `data` and hands each command
    // to `on_event`. Once failed, reads nothing more.
    void feed(const char* bytes, qsizetype size, QByteArray& data, const EventHandler& on_event);
    // The same, the commands appended to `events`.
    void feed(const char* bytes, qsizetype size, QByteArray& data, std::vector<TelnetEvent>& events);
    void reset()
    {
        state_ = State::Data;
        sub_.clear();
        sub_.squeeze();
        failure_.clear();
    }
    bool failed() const { return state_ == State::Failed; }
    // Why the stream broke; empty while it holds.
    const QString& failure() const { return failure_; }
    // Bytes kept between calls: a subnegotiation not yet ended.
    qsizetype pending() const { return sub_.size(); }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac, Failed };
    void add_to_sub(char byte);

    State state_ = State::Data;
    unsigned char verb_ = 0;
    QByteArray sub_; // option byte first, then the payload
    QString failure_;
};

// Bytes from a network line into `data`: through `telnet` on an RFC 2217 line, as they
// are on a raw one (`telnet` null). Each Telnet command found goes to `on_event`.
inline void take_network_bytes(TelnetDecoder* telnet, const QByteArray& bytes, QByteArray& data,
                               const TelnetDecoder::EventHandler& on_event)
{
    if (telnet)
        telnet->feed(bytes.constData(), bytes.size(), data, on_event);
    else
        data.append(bytes);
}

// The same, returning the Telnet commands found.
inline std::vector<TelnetEvent> take_network_bytes(TelnetDecoder* telnet, const QByteArray& bytes, QByteArray& data)
{
    std::vector<TelnetEvent> events;
    if (telnet)
        telnet->feed(bytes.constData(), bytes.size(), data, events);
    else
        data.append(bytes);
    return events;
}
