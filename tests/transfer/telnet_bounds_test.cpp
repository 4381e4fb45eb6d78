// A server that breaks the Telnet framing, or floods the negotiation, costs the
// program neither unbounded memory nor its connection's sense.
#include "transfer/network_fixture.h"

#include "transfer/network_port.h"
#include "transfer/rfc2217_codec.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// A server on loopback that agrees to COM-PORT-OPTION and then sends what a test says.
class HostileServer {
public:
    HostileServer()
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            client_ = server_.nextPendingConnection();
            QObject::connect(client_, &QTcpSocket::readyRead, [this] { heard_ += client_->readAll(); });
            client_->write(telnet_command(telnet::DO, telnet::COM_PORT_OPTION));
        });
    }
    QString address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(server_.serverPort()); }
    void send(const QByteArray& bytes)
    {
        client_->write(bytes);
        client_->flush();
    }
    // What the program sent, 0xFF-framed as on the wire.
    const QByteArray& heard() const { return heard_; }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray heard_;
};

struct OpenPort {
    explicit OpenPort(const QString& address)
    {
        port.set_device(address);
        QObject::connect(&port, &SerialPort::line_closed, [this](const QString& why) { reason = why; });
        EXPECT_TRUE(port.open()) << port.last_error().toStdString();
        // Opening goes on in the event loop, where this server accepts and answers.
        EXPECT_TRUE(NetworkProgram::pump_until([this] { return !port.opening(); }));
        EXPECT_TRUE(port.is_open()) << port.last_error().toStdString();
    }
    NetworkPort port;
    std::optional<QString> reason;
};

// A subnegotiation that never ends: the connection ends with its reason rather than
// the program keeping every byte that follows.
TEST(TelnetBoundsTest, AnEndlessSubnegotiationEndsTheConnection)
{
    HostileServer server;
    OpenPort open(server.address());
    server.send(bytes({255, 250, 44}) + QByteArray(64 * 1024, 'x'));
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return open.reason.has_value(); }));
    EXPECT_EQ(*open.reason, QStringLiteral("the server sent a Telnet subnegotiation longer than %1 bytes")
                                .arg(kMaxTelnetSubnegotiation));
    EXPECT_FALSE(open.port.is_open());
}

// The same option offered over and over is answered once, and the data after the
// flood arrives whole.
TEST(TelnetBoundsTest, ANegotiationFloodIsAnsweredOnce)
{
    HostileServer server;
    OpenPort open(server.address());
    QByteArray flood;
    for (int i = 0; i < 20000; ++i)
        flood += telnet_command(telnet::WILL, 77) + telnet_command(telnet::DO, 78);
    server.send(flood + "N10 G01");
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return open.port.bytes_available() >= 7; }));
    EXPECT_EQ(open.port.read_all(), "N10 G01");
    EXPECT_EQ(server.heard().count(telnet_command(telnet::DONT, 77)), 1);
    EXPECT_EQ(server.heard().count(telnet_command(telnet::WONT, 78)), 1);
    EXPECT_TRUE(open.port.is_open());
}

// The decoder itself: what it keeps between reads is bounded, a subnegotiation up to
// the bound still reads whole, and once broken it reads nothing more.
TEST(TelnetBoundsTest, TheDecoderKeepsAtMostOneSubnegotiation)
{
    struct Case {
        const char* name;
        qsizetype payload; // bytes after the option byte
        bool breaks;
    };
    const Case cases[] = {
        {"the longest allowed", kMaxTelnetSubnegotiation - 1, false},
        {"one byte more", kMaxTelnetSubnegotiation, true},
        {"never ended", 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetDecoder decoder;
        QByteArray data;
        std::vector<TelnetEvent> events;
        const QByteArray head = bytes({255, 250, 44});
        decoder.feed(head.constData(), head.size(), data, events);
        const QByteArray chunk(4096, 'p');
        for (qsizetype left = c.payload; left > 0; left -= chunk.size()) {
            decoder.feed(chunk.constData(), std::min(left, chunk.size()), data, events);
            EXPECT_LE(decoder.pending(), kMaxTelnetSubnegotiation);
        }
        const QByteArray tail = bytes({255, 240, 'A'});
        decoder.feed(tail.constData(), tail.size(), data, events);
        EXPECT_EQ(decoder.failed(), c.breaks);
        EXPECT_EQ(decoder.failure().isEmpty(), !c.breaks);
        EXPECT_EQ(data, c.breaks ? QByteArray() : QByteArray("A"));
        ASSERT_EQ(events.size(), c.breaks ? 0u : 1u);
        if (!c.breaks) {
            EXPECT_EQ(events[0].payload.size(), c.payload);
        }
        decoder.reset();
        decoder.feed(tail.constData() + 2, 1, data, events);
        EXPECT_TRUE(data.endsWith('A')) << "a reset decoder reads again";
    }
}

// A command byte 255 is framed as data of the subnegotiation, not as IAC.
TEST(TelnetBoundsTest, ACommandByte255IsEscaped)
{
    const QByteArray framed = com_port_command(255, bytes({1}));
    EXPECT_EQ(framed, bytes({255, 250, 44, 255, 255, 1, 255, 240}));
    TelnetDecoder decoder;
    QByteArray data;
    std::vector<TelnetEvent> events;
    decoder.feed(framed.constData(), framed.size(), data, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, bytes({255, 1}));
}

} // namespace
