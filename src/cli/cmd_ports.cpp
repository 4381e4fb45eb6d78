#include "cli/commands.h"
#include "transfer/port_list.h"

#include <cstdio>

int run_ports(const QStringList&)
{
    const auto ports = present_serial_ports();
    if (ports.empty()) {
        std::fprintf(stderr, "No serial ports found\n");
        return 0;
    }
    for (const ListedPort& p : ports) {
        std::printf("%-12s %s%s%s\n", qPrintable(p.field), qPrintable(p.device),
                    p.description.isEmpty() ? "" : "  ", qPrintable(p.description));
    }
    return 0;
}
