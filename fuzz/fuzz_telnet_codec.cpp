// The Telnet framing of RFC 2217 lines, both ways.
// Reading: whatever a server sends, cut into reads anywhere, decodes as it does one
// byte at a time; what the decoder keeps between reads stays within its bound however
// long the stream, and once it has given up it reads nothing more.
// Writing: data and COM-PORT-OPTION commands we frame, sent in pieces cut anywhere,
// decode to exactly what was framed.
#include "fuzz_support.h"

#include "transfer/rfc2217_codec.h"

#include <vector>

namespace {

struct Decoded {
    QByteArray data;
    std::vector<TelnetEvent> events;
    bool failed = false;
};

// Feeds `stream` in reads whose sizes the fuzzer chose; every read is checked.
Decoded decode_in_reads(const QByteArray& stream, FuzzedDataProvider& cuts)
{
    TelnetDecoder decoder;
    Decoded out;
    qsizetype at = 0;
    while (at < stream.size()) {
        const qsizetype n = cuts.remaining_bytes() > 0
                                ? cuts.ConsumeIntegralInRange<qsizetype>(1, stream.size() - at)
                                : stream.size() - at;
        const bool was_failed = decoder.failed();
        const qsizetype before = out.data.size();
        decoder.feed(stream.constData() + at, n, out.data, out.events);
        FUZZ_CHECK(decoder.pending() <= kMaxTelnetSubnegotiation);
        FUZZ_CHECK(out.data.size() - before <= n);
        if (was_failed)
            FUZZ_CHECK(out.data.size() == before);
        at += n;
    }
    out.failed = decoder.failed();
    FUZZ_CHECK(out.failed == !decoder.failure().isEmpty());
    return out;
}

Decoded decode_bytewise(const QByteArray& stream)
{
    TelnetDecoder decoder;
    Decoded out;
    for (qsizetype i = 0; i < stream.size(); ++i)
        decoder.feed(stream.constData() + i, 1, out.data, out.events);
    out.failed = decoder.failed();
    return out;
}

void check_same(const Decoded& a, const Decoded& b)
{
    FUZZ_CHECK(a.data == b.data);
    FUZZ_CHECK(a.events == b.events);
    FUZZ_CHECK(a.failed == b.failed);
}

// A server's stream: a piece repeated many times, as a flood would send it. Events are
// only counted, as the network port handles them: nothing piles up.
void flood(FuzzedDataProvider& data)
{
    const std::string opening = data.ConsumeRandomLengthString(16);
    const std::string piece = data.ConsumeRandomLengthString(64);
    const int repeats = data.ConsumeIntegralInRange(1, 4000);
    TelnetDecoder decoder;
    QByteArray out;
    qsizetype events = 0;
    const auto count = [&events](const TelnetEvent& e) {
        FUZZ_CHECK(e.payload.size() < kMaxTelnetSubnegotiation);
        ++events;
    };
    decoder.feed(opening.data(), static_cast<qsizetype>(opening.size()), out, count);
    for (int i = 0; i < repeats; ++i) {
        decoder.feed(piece.data(), static_cast<qsizetype>(piece.size()), out, count);
        FUZZ_CHECK(decoder.pending() <= kMaxTelnetSubnegotiation);
        // The data of the flood is handed on; nothing is kept besides.
        FUZZ_CHECK(out.size() <= static_cast<qsizetype>(opening.size() + piece.size() * (i + 1)));
        out.clear();
    }
    FUZZ_CHECK(events <= static_cast<qsizetype>(opening.size() + piece.size() * repeats) / 3 + 1);
}

// What we frame for a server, read back by a decoder in cut reads.
void round_trip(FuzzedDataProvider& data)
{
    QByteArray wire;
    QByteArray expected_data;
    std::vector<TelnetEvent> expected_events;
    const int pieces = data.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < pieces; ++i) {
        switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const std::string bytes = data.ConsumeRandomLengthString(64);
            const QByteArray plain(bytes.data(), static_cast<qsizetype>(bytes.size()));
            wire += telnet_escape(plain);
            expected_data += plain;
            break;
        }
        case 1: {
            const auto command = data.ConsumeIntegral<unsigned char>();
            const std::string value = data.ConsumeRandomLengthString(32);
            const QByteArray v(value.data(), static_cast<qsizetype>(value.size()));
            wire += com_port_command(command, v);
            expected_events.push_back({TelnetEvent::Kind::Subnegotiation, telnet::COM_PORT_OPTION,
                                       QByteArray(1, static_cast<char>(command)) + v});
            break;
        }
        case 2: {
            const auto baud = data.ConsumeIntegral<quint32>();
            wire += com_port_set_baud(baud);
            QByteArray v(1, static_cast<char>(comport::SET_BAUDRATE));
            for (int b = 3; b >= 0; --b)
                v.append(static_cast<char>((baud >> (8 * b)) & 0xFF));
            expected_events.push_back({TelnetEvent::Kind::Subnegotiation, telnet::COM_PORT_OPTION, v});
            break;
        }
        default: {
            static const unsigned char verbs[] = {telnet::WILL, telnet::WONT, telnet::DO, telnet::DONT};
            static const TelnetEvent::Kind kinds[] = {TelnetEvent::Kind::Will, TelnetEvent::Kind::Wont,
                                                      TelnetEvent::Kind::Do, TelnetEvent::Kind::Dont};
            const int v = data.ConsumeIntegralInRange(0, 3);
            const auto option = data.ConsumeIntegral<unsigned char>();
            wire += telnet_command(verbs[v], option);
            expected_events.push_back({kinds[v], option, {}});
            break;
        }
        }
    }
    const Decoded got = decode_in_reads(wire, data);
    FUZZ_CHECK(!got.failed);
    FUZZ_CHECK(got.data == expected_data);
    FUZZ_CHECK(got.events == expected_events);
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        const std::string s = data.ConsumeRandomLengthString(8192);
        const QByteArray stream(s.data(), static_cast<qsizetype>(s.size()));
        check_same(decode_in_reads(stream, data), decode_bytewise(stream));
        break;
    }
    case 1: flood(data); break;
    default: round_trip(data); break;
    }
    return 0;
}
