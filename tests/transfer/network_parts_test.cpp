// The pieces of the network ports that work without a network: the port field's
// addresses, the Telnet framing, the wire model of the send and the reasons given
// for socket errors.
#include "config/network_address.h"
#include "transfer/network_port.h"
#include "transfer/rfc2217_codec.h"
#include "transfer/wire_pacer.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// One row of the address table: the text, whether it is parsed as an address to listen on, whether
// it should parse, and the scheme, host and port expected. Failing rows instead give a piece of
// the error, and their scheme, host and port are never checked.
struct AddressCase {
    const char* text;
    bool listening;
    bool ok;
    NetworkScheme scheme;
    const char* host;
    int port;
    const char* error_part; // a piece of the message for a text that does not parse
};

class NetworkAddressTest : public ::testing::TestWithParam<AddressCase> {};

// A parse either fills the address and leaves the error empty, or leaves the address empty and
// explains itself. The error must also quote the text it refused.
TEST_P(NetworkAddressTest, ParsesOrSaysWhy)
{
    const AddressCase& c = GetParam();
    const ParsedNetworkAddress parsed = parse_network_address(QString::fromUtf8(c.text), c.listening);
    // ASSERT rather than EXPECT, so that a row that parses when it should not stops before the
    // address is dereferenced. The streamed error shows why it failed.
    ASSERT_EQ(parsed.address.has_value(), c.ok) << parsed.error.toStdString();
    if (c.ok) {
        EXPECT_EQ(parsed.address->scheme, c.scheme);
        EXPECT_EQ(parsed.address->host, QString::fromUtf8(c.host));
        EXPECT_EQ(parsed.address->port, c.port);
        EXPECT_TRUE(parsed.error.isEmpty());
    } else {
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.error_part))) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.text).trimmed())) << parsed.error.toStdString();
    }
}

// Short aliases keep each table row on one line.
constexpr auto Tcp = NetworkScheme::Tcp;
constexpr auto Rfc = NetworkScheme::Rfc2217;

INSTANTIATE_TEST_SUITE_P(
    Fields, NetworkAddressTest,
    ::testing::Values(AddressCase{"tcp://10.0.0.7:4001", false, true, Tcp, "10.0.0.7", 4001, ""},
                      AddressCase{"rfc2217://10.0.0.7:4001", false, true, Rfc, "10.0.0.7", 4001, ""},
                      AddressCase{"RFC2217://Mill-3.shop.local:7000", false, true, Rfc, "Mill-3.shop.local", 7000, ""},
                      AddressCase{"tcp://[::1]:4001", false, true, Tcp, "::1", 4001, ""},
                      AddressCase{"rfc2217://[fe80::1%eth0]:23", false, true, Rfc, "fe80::1%eth0", 23, ""},
                      AddressCase{" tcp://host:65535 ", false, true, Tcp, "host", 65535, ""},
                      AddressCase{"tcp://:4001", true, true, Tcp, "", 4001, ""},
                      AddressCase{"rfc2217://127.0.0.1:0", true, true, Rfc, "127.0.0.1", 0, ""},
                      AddressCase{"tcp://10.0.0.7", false, false, Tcp, "", 0, "port number is missing"},
                      AddressCase{"tcp://10.0.0.7:", false, false, Tcp, "", 0, "port number is missing"},
                      AddressCase{"tcp://:4001", false, false, Tcp, "", 0, "host is missing"},
                      AddressCase{"tcp://host:0", false, false, Tcp, "", 0, "1 to 65535"},
                      AddressCase{"tcp://host:65536", false, false, Tcp, "", 0, "1 to 65535"},
                      AddressCase{"tcp://host:+80", false, false, Tcp, "", 0, "1 to 65535"},
                      AddressCase{"tcp://host:80/x", false, false, Tcp, "", 0, "1 to 65535"},
                      AddressCase{"tcp://fe80::1:4001", false, false, Tcp, "", 0, "IPv6 address goes in brackets"},
                      AddressCase{"tcp://[::1:4001", false, false, Tcp, "", 0, "no closing bracket"},
                      AddressCase{"tcp://[10.0.0.7]:4001", false, false, Tcp, "", 0, "is not an IPv6 address"},
                      AddressCase{"tcp://[::1]4001", false, false, Tcp, "", 0, "port number is missing"},
                      AddressCase{"tcp://my host:4001", false, false, Tcp, "", 0, "not a host name"},
                      AddressCase{"udp://host:4001", false, false, Tcp, "", 0, "must start with"}));

TEST(NetworkAddressTest, OnlyTheTwoSchemesNameANetworkPort)
{
    EXPECT_TRUE(is_network_port_text("tcp://x"));
    EXPECT_TRUE(is_network_port_text("RFC2217://x:1"));
    EXPECT_FALSE(is_network_port_text("ttyUSB0"));
    EXPECT_FALSE(is_network_port_text("/dev/pts/5"));
    EXPECT_FALSE(is_network_port_text("3"));
}

// Each int is cast to char so that values 128 to 255, such as the Telnet 255 command byte, can be
// written as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Every 0xFF data byte goes out doubled and other bytes pass unchanged. 'N',FF,00,FF,FF becomes
// 'N',FF,FF,00,FF,FF,FF,FF. Decoding restores the data exactly and raises no command events.
TEST(TelnetCodecTest, DataByte255IsDoubledAndUndoubled)
{
    const QByteArray program = bytes({'N', 0xFF, 0x00, 0xFF, 0xFF, '\r', '\n'});
    const QByteArray wire = telnet_escape(program);
    EXPECT_EQ(wire, bytes({'N', 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, '\r', '\n'}));
    TelnetDecoder decoder;
    QByteArray data;
    std::vector<TelnetEvent> events;
    decoder.feed(wire.constData(), wire.size(), data, events);
    EXPECT_EQ(data, program);
    EXPECT_TRUE(events.empty());
}

TEST(TelnetCodecTest, ComPortCommandsAreFramedWithTheirValueEscaped)
{
    // The rate goes as four bytes, high first, between IAC SB 44 1 and IAC SE. For example, 115200
    // = 0x0001C200 gives 00 01 C2 00.
    EXPECT_EQ(com_port_set_baud(115200), bytes({255, 250, 44, 1, 0x00, 0x01, 0xC2, 0x00, 255, 240}));
    // A rate whose bytes hold 0xFF must keep them apart from the frame's IAC SE.
    EXPECT_EQ(com_port_set_baud(0xFF), bytes({255, 250, 44, 1, 0, 0, 0, 0xFF, 0xFF, 255, 240}));
    // Each one-byte command is framed the same way. Here SET_CONTROL is 5 and RTS_ON is 11.
    EXPECT_EQ(com_port_command(comport::SET_CONTROL, comport::CONTROL_RTS_ON), bytes({255, 250, 44, 5, 11, 255, 240}));
    EXPECT_EQ(telnet_command(telnet::WILL, telnet::COM_PORT_OPTION), bytes({255, 251, 44}));
}

// What a server sends, cut at every byte: data and commands come out the same.
TEST(TelnetCodecTest, StreamCutAnywhereDecodesTheSame)
{
    // The stream mixes data with several commands: a DO, an escaped 255, a sub-negotiation, a
    // WILL, an IAC 241 pair and a second sub-negotiation whose payload holds a doubled 0xFF. The
    // IAC 241 pair yields neither data nor an event in the expected results.
    const QByteArray stream = bytes({'A', 255, 253, 44, 'B', 255, 255, 255, 250, 44, 107, 0x30, 255, 240, 255, 251,
                                     0, 255, 241, 'C', 255, 250, 44, 101, 0, 0, 0xFF, 0xFF, 0, 255, 240, 'D'});
    const std::vector<TelnetEvent> expected = {
        {TelnetEvent::Kind::Do, 44, {}},
        {TelnetEvent::Kind::Subnegotiation, 44, bytes({107, 0x30})},
        {TelnetEvent::Kind::Will, 0, {}},
        {TelnetEvent::Kind::Subnegotiation, 44, bytes({101, 0, 0, 0xFF, 0})},
    };
    // Cutting at every position from 0 to the full size, including empty first and second feeds,
    // means the decoder must carry its state between feed calls. That includes the middle of an
    // IAC pair or of a sub-negotiation.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        TelnetDecoder decoder;
        QByteArray data;
        std::vector<TelnetEvent> events;
        decoder.feed(stream.constData(), cut, data, events);
        decoder.feed(stream.constData() + cut, stream.size() - cut, data, events);
        EXPECT_EQ(data, bytes({'A', 'B', 255, 'C', 'D'})) << "cut at " << cut;
        EXPECT_EQ(events, expected) << "cut at " << cut;
    }
}

// Each write is one byte at a given time. The case asks how long to wait at asked_at_ns before
// writing wanted bytes.
struct PaceCase {
    const char* name;
    std::vector<qint64> writes_at_ns; // when bytes were written, one each
    qint64 asked_at_ns;
    qint64 expected_wait_ns;
    qsizetype wanted = 1; // bytes the send would write next
};

class WirePacerTest : public ::testing::TestWithParam<PaceCase> {};

// 1000 ns a byte nominal, 1015 paced.
TEST_P(WirePacerTest, WaitsOnlyWhenFourBytesAreAhead)
{
    const PaceCase& c = GetParam();
    WirePacer pacer;
    // Each call records one byte at a nominal 1000 ns per byte.
    for (qint64 at : c.writes_at_ns)
        pacer.wrote(at, 1000);
    EXPECT_EQ(pacer.wait_ns(c.asked_at_ns, 1000, c.wanted), c.expected_wait_ns);
    // After the wait returned, room must have space for the wanted bytes. So wait_ns and room
    // agree on when the line has drained enough.
    EXPECT_EQ(pacer.room(c.asked_at_ns + c.expected_wait_ns, 1000) >= c.wanted, true);
}

// Four bytes at 0 are the limit, so one more waits one paced byte: 1015 ns, or 1015 - 500 = 515 ns
// when asked at 500. Two more need two to drain: 2030 ns. With seven written, a fourth byte fits
// once only three remain, at 4 × 1015 = 4060 ns. Asked at 4000, that leaves 60 ns.
INSTANTIATE_TEST_SUITE_P(
    Cases, WirePacerTest,
    ::testing::Values(PaceCase{"nothing_written", {}, 0, 0},
                      PaceCase{"three_ahead_may_add_a_fourth", {0, 0, 0}, 0, 0},
                      PaceCase{"four_ahead_waits_one_paced_byte", {0, 0, 0, 0}, 0, 1015},
                      PaceCase{"four_ahead_half_a_byte_later", {0, 0, 0, 0}, 500, 515},
                      PaceCase{"two_more_wait_for_two_to_drain", {0, 0, 0, 0}, 0, 2030, 2},
                      PaceCase{"two_ahead_may_add_two", {0, 0}, 0, 0, 2},
                      // The modelled line drains slower than nominal: after 4 nominal byte
                      // times, 4 written bytes are not quite gone.
                      PaceCase{"drains_at_the_paced_rate", {0, 0, 0, 0, 0, 0, 0}, 4000, 7 * 1015 - 3 * 1015 - 4000},
                      // A pause lets the line run dry; it does not become credit for a burst.
                      PaceCase{"a_pause_is_not_credit", {0, 1'000'000, 1'000'000, 1'000'000, 1'000'000}, 1'000'000, 1015}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WirePacerTest, AnEndlessSendNeverGetsMoreThanFourBytesAhead)
{
    WirePacer pacer;
    qint64 now = 0;
    // As the send writes: what there is room for at once, else a wait for two bytes.
    for (int written = 0, i = 0; written < 100000; ++i) {
        const qsizetype room = pacer.room(now, 1000);
        if (room == 0) {
            now += pacer.wait_ns(now, 1000, 2);
            continue;
        }
        pacer.wrote(now, 1000, room);
        written += static_cast<int>(room);
        // The lookahead is checked after every write, not just at the end.
        ASSERT_LE(pacer.ahead_bytes(now, 1000), WirePacer::kMaxAheadBytes);
        // The added 0 to 6 ns models the engine's own delay between looks.
        now += i % 7; // the engine's own time between looks
    }
    // The whole send took the paced time, give or take the head start.
    EXPECT_NEAR(static_cast<double>(now), 100000 * 1015.0, 5 * 1015.0 + 100000 * 3.0);
}

// An errno value from a failed connect and the words it should become.
struct ReasonCase {
    int error_number;
    const char* reason;
};

class ConnectReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ConnectReasonTest, SocketErrorsBecomeTheOperatorsWords)
{
    // The errno is passed as a plain int, as the connect code receives it.
    EXPECT_EQ(connect_failure_reason(GetParam().error_number).toStdString(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Errors, ConnectReasonTest,
                         ::testing::Values(ReasonCase{ECONNREFUSED, "connection refused"},
                                           ReasonCase{EHOSTUNREACH, "no route to host"},
                                           ReasonCase{ENETUNREACH, "no route to host (network unreachable)"},
                                           ReasonCase{ETIMEDOUT, "no answer within 5 s"},
                                           ReasonCase{EACCES, "connection not permitted"}));

TEST(ConnectReasonTest, NamesThatDoNotResolveAreNotTakenForAMissingSerialPort)
{
    // A name that does not resolve becomes "host name unknown". It is deliberately kept free of
    // the words "not found".
    const QString unknown = lookup_failure_reason(QHostInfo::HostNotFound, QStringLiteral("Host not found"));
    EXPECT_EQ(unknown, "host name unknown");
    // The open sequence reads "not found" as a missing serial port.
    EXPECT_FALSE(unknown.contains("not found", Qt::CaseInsensitive));
    // An unrecognised lookup error keeps the text it was given, so the operator still sees the
    // resolver's own message.
    EXPECT_TRUE(lookup_failure_reason(QHostInfo::UnknownError, "temporary failure").contains("temporary failure"));
    // A server hang-up becomes the phrase that the line and opening tests expect inside their
    // reasons.
    EXPECT_EQ(connection_lost_reason(QAbstractSocket::RemoteHostClosedError, {}), "the server closed the connection");
}

} // namespace
