// Network port fields as the operator types them or dnc.ini holds them: a text either
// parses or says why not, never both; what parses names a network port, and written
// back in its plain form it parses to the same address.
#include "fuzz_support.h"

#include "config/network_address.h"

namespace {

QString plain_form(const NetworkAddress& a)
{
    const QString host = a.host.contains(u':') ? u'[' + a.host + u']' : a.host;
    return network_scheme_name(a.scheme) + QStringLiteral("://") + host + u':' + QString::number(a.port);
}

void check(const QString& text, bool for_listening)
{
    const ParsedNetworkAddress parsed = parse_network_address(text, for_listening);
    FUZZ_CHECK(parsed.address.has_value() == parsed.error.isEmpty());
    if (!parsed.address)
        return;
    const NetworkAddress& a = *parsed.address;
    FUZZ_CHECK(is_network_port_text(text));
    FUZZ_CHECK(!a.host.startsWith(u'[') && !a.host.endsWith(u']'));
    FUZZ_CHECK(for_listening || (!a.host.isEmpty() && a.port != 0));
    const ParsedNetworkAddress again = parse_network_address(plain_form(a), for_listening);
    FUZZ_CHECK(again.address.has_value());
    FUZZ_CHECK(*again.address == a);
    // An address good enough to connect to is good enough to listen on.
    if (!for_listening)
        FUZZ_CHECK(parse_network_address(text, true).address == parsed.address);
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // As typed (the program's code page, one byte a character) and as UTF-8 from a file.
    const std::string_view raw(reinterpret_cast<const char*>(bytes), size);
    for (const QString& text : {code_page::decode(raw), QString::fromUtf8(raw.data(), static_cast<qsizetype>(size))}) {
        check(text, false);
        check(text, true);
    }
    return 0;
}
