/*
 * Converts a port field's text to a PortId and back. It derives the device path and display names
 * from a PortId, and maps a device found on this machine to the field text offered for it.
 * Numbered ports and /dev/ttyS devices convert as n and ttyS(n-1).
 */
#include "config/port_name.h"
#include "config/profile_file.h"

PortId parse_port_field(const QString& text)
{
    PortId id;
    const QString t = text.trimmed();
    int n = 0;
    if (t.isEmpty())
        return id;
    // Whole numbers are tried first. "3.5" falls through, fails the device-name test because it
    // starts with a digit, and leaves the default port 1.
    if (parse_profile_integer(t, n)) {
        id.number = n;
        return id;
    }
    if (is_port_device_name(t))
        id.name = t;
    return id;
}

bool is_port_device_name(const QString& text)
{
    if (text.isEmpty() || !(text.front().isLetter() || text.front() == u'/'))
        return false;
    for (QChar c : text)
        if (c.isSpace())
            return false;
    return true;
}

QString port_field_text(const PortId& port)
{
    return port.is_named() ? port.name : QString::number(port.number);
}

QString port_device_path(const PortId& port)
{
    // Port 3 opens /dev/ttyS2.
    if (!port.is_named())
        return QStringLiteral("/dev/ttyS%1").arg(port.number - 1);
    // A name holding "/" or ":" is used as written; a bare name such as "ttyUSB0" is looked up
    // under /dev/.
    if (port.name.contains(u'/') || port.name.contains(u':'))
        return port.name;
    return QStringLiteral("/dev/") + port.name;
}

QString port_ready_name(const PortId& port)
{
    return port.is_named() ? port.name : QStringLiteral("COM") + QString::number(port.number);
}

QString port_failure_name(const PortId& port)
{
    return port.is_named() ? port.name : QStringLiteral("Comm ") + QString::number(port.number);
}

ListedPort listed_port_for(const QString& device_name, const QString& device_path)
{
    ListedPort p;
    p.device = device_path;
    static const QString serial_prefix = QStringLiteral("ttyS");
    // "ttyS0" lists as field "1". "ttyS" alone or "ttySx" fails the conversion and keeps its name.
    if (device_name.startsWith(serial_prefix)) {
        bool ok = false;
        const int k = device_name.mid(serial_prefix.size()).toInt(&ok);
        if (ok && k >= 0) {
            p.field = QString::number(k + 1);
            return p;
        }
    }
    p.field = device_name;
    return p;
}
