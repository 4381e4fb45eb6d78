/*
 * Implements the ports subcommand. Each present serial port is printed with its field name,
 * device, an access mark when there is one, and its description. Permission advice then goes to
 * stderr, once per owning group. Finding no ports still exits 0.
 */
#include "cli/commands.h"
#include "transfer/port_access.h"
#include "transfer/port_list.h"

#include <QSet>
#include <cstdio>

int run_ports(const QStringList&)
{
    const auto ports = present_serial_ports();
    if (ports.empty()) {
        std::fprintf(stderr, "No serial ports found\n");
        return 0;
    }
    // How to reach the ports this user cannot open: once per owning group.
    QStringList advice;
    QSet<QString> advised_groups;
    for (const ListedPort& p : ports) {
        const DeviceAccess access = device_access(p.device);
        const QString mark = access_mark(access);
        QString rest = p.description;
        if (!mark.isEmpty())
            rest = rest.isEmpty() ? mark : mark + QStringLiteral("  ") + rest;
        std::printf("%-12s %s%s%s\n", qPrintable(p.field), qPrintable(p.device), rest.isEmpty() ? "" : "  ",
                    qPrintable(rest));
        // Only marked ports get advice, and the group set keeps two ports of one group from
        // repeating the same advice.
        if (!mark.isEmpty() && !advised_groups.contains(access.group)) {
            advised_groups.insert(access.group);
            advice.append(permission_advice(p.device, access));
        }
    }
    for (const QString& text : advice)
        std::fprintf(stderr, "\n%s\n", qPrintable(text));
    return 0;
}
