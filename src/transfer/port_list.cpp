/*
 * Lists the serial ports Qt finds, each renamed to what the port field calls it and given Qt's
 * description, then sorted. list_serial_ports copies only those field names into the drop-down.
 */
#include "transfer/port_list.h"
#include "transfer/transfer_context.h"

#include <QSerialPortInfo>
#include <algorithm>

std::vector<ListedPort> present_serial_ports()
{
    std::vector<ListedPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ListedPort p = listed_port_for(info.portName(), info.systemLocation());
        p.description = info.description();
        ports.push_back(p);
    }
    // Numbered ports first, in number order; named devices after them by name.
    std::sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) {
        // For fields "10", "2" and "ttyUSB0", the order comes out "2", "10", "ttyUSB0"; plain
        // string order would put "10" before "2".
        bool an = false, bn = false;
        const int ai = a.field.toInt(&an), bi = b.field.toInt(&bn);
        // When exactly one of the two is a number, the numeric one comes first.
        if (an != bn)
            return an;
        return an ? ai < bi : a.field < b.field;
    });
    return ports;
}

void list_serial_ports(TransferContext& ctx)
{
    // Cleared first, so ports that have gone away drop out of the list.
    ctx.port_list.clear();
    for (const ListedPort& p : present_serial_ports())
        ctx.port_list.append(p.field);
}
