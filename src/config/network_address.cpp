#include "config/network_address.h"

#include <QHostAddress>

namespace {

constexpr QLatin1String tcp_prefix("tcp://");
constexpr QLatin1String rfc2217_prefix("rfc2217://");

ParsedNetworkAddress failure(const QString& text, const QString& why)
{
    // The example uses the scheme the operator typed, so an rfc2217 entry is shown an rfc2217
    // example.
    const QString example =
        text.startsWith(rfc2217_prefix, Qt::CaseInsensitive) ? QStringLiteral("rfc2217://10.0.0.7:4001")
                                                               : QStringLiteral("tcp://10.0.0.7:4001");
    return {std::nullopt, QStringLiteral("\"%1\" is not a network port: %2 (for example %3, or [::1] for an IPv6 "
                                         "address)")
                              .arg(text, why, example)};
}

// Letters, digits, dots, hyphens and underscores: what a host name or an IPv4 address
// is made of.
bool is_host_name(const QString& host)
{
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
            return false;
    }
    // The loop passes an empty host, so emptiness is rejected here.
    return !host.isEmpty();
}

} // namespace

bool is_network_port_text(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith(tcp_prefix, Qt::CaseInsensitive) || t.startsWith(rfc2217_prefix, Qt::CaseInsensitive);
}

QString network_scheme_name(NetworkScheme scheme)
{
    return scheme == NetworkScheme::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp");
}

ParsedNetworkAddress parse_network_address(const QString& text, bool for_listening)
{
    const QString t = text.trimmed();
    NetworkAddress a;
    QString rest;
    if (t.startsWith(tcp_prefix, Qt::CaseInsensitive)) {
        a.scheme = NetworkScheme::Tcp;
        rest = t.mid(tcp_prefix.size());
    } else if (t.startsWith(rfc2217_prefix, Qt::CaseInsensitive)) {
        a.scheme = NetworkScheme::Rfc2217;
        rest = t.mid(rfc2217_prefix.size());
    } else {
        return failure(t, QStringLiteral("it must start with tcp:// or rfc2217://"));
    }

    QString port_text;
    // For example, "[::1]:4001" gives host "::1", leaves ":4001" in rest, and gives port text
    // "4001".
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return failure(t, QStringLiteral("the IPv6 address has no closing bracket"));
        a.host = rest.mid(1, close - 1);
        QHostAddress v6;
        if (!v6.setAddress(a.host) || v6.protocol() != QAbstractSocket::IPv6Protocol)
            return failure(t, QStringLiteral("\"%1\" in brackets is not an IPv6 address").arg(a.host));
        rest = rest.mid(close + 1);
        if (!rest.startsWith(u':'))
            return failure(t, QStringLiteral("the port number is missing after the address"));
        port_text = rest.mid(1);
    } else {
        // The port follows the last colon. "::1:4001" therefore gives host "::1", which still
        // holds a colon and is turned away with the bracket message.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return failure(t, QStringLiteral("the port number is missing after the host"));
        a.host = rest.left(colon);
        port_text = rest.mid(colon + 1);
        if (a.host.contains(u':'))
            return failure(t, QStringLiteral("an IPv6 address goes in brackets"));
        if (a.host.isEmpty() && !for_listening)
            return failure(t, QStringLiteral("the host is missing"));
        if (!a.host.isEmpty() && !is_host_name(a.host))
            return failure(t, QStringLiteral("\"%1\" is not a host name or address").arg(a.host));
    }
    bool ok = false;
    const uint port = port_text.toUInt(&ok, 10);
    if (port_text.isEmpty())
        return failure(t, QStringLiteral("the port number is missing after the host"));
    // Port 0 is allowed only when listening. A port to connect to must be from 1 to 65535.
    const uint lowest = for_listening ? 0 : 1;
    // Apart from the range, the port text must start with a digit, whatever the number conversion
    // accepted.
    if (!ok || port < lowest || port > 65535 || !port_text.front().isDigit())
        return failure(t, QStringLiteral("the port number must be a whole number from 1 to 65535"));
    a.port = static_cast<quint16>(port);
    return {a, QString()};
}
