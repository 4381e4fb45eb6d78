#pragma once
#include <QString>
#include <optional>

// A machine reached over the network instead of a serial device: tcp://HOST:PORT
// carries the bytes as they are (a device server whose port settings are fixed),
// rfc2217://HOST:PORT speaks Telnet's COM-PORT-OPTION so the line can be set up from
// here. HOST is a name, an IPv4 address, or an IPv6 address in brackets.
enum class NetworkScheme { Tcp, Rfc2217 };

struct NetworkAddress {
    NetworkScheme scheme = NetworkScheme::Tcp;
    QString host; // without brackets; empty only where a listening address allows it
    quint16 port = 0;

    bool operator==(const NetworkAddress&) const = default;
};

struct ParsedNetworkAddress {
    std::optional<NetworkAddress> address;
    QString error; // why the text does not parse, for the operator; empty when it does
};

// The text names a network port (it starts with tcp:// or rfc2217://, in any case),
// whether or not the rest of it is right.
bool is_network_port_text(const QString& text);

// Parses a port field that names a network port. With `for_listening` the text is an
// address to listen on: the host may be left out (tcp://:4001) and port 0 asks for
// any free port.
ParsedNetworkAddress parse_network_address(const QString& text, bool for_listening = false);

// "tcp" or "rfc2217".
QString network_scheme_name(NetworkScheme scheme);
