#pragma once
#include <QString>
#include <vector>

// Which port a machine format names: a number n (COMn, /dev/ttyS(n-1) here)
// or a device written by name (ttyUSB0, /dev/ttyUSB0, /dev/pts/5).
struct PortId {
    int number = 1;
    QString name; // non-empty for a named device, as written in the port field

    bool is_named() const { return !name.isEmpty(); }
    bool operator==(const PortId&) const = default;
};

// A port field's text: a whole number gives a numbered port, a device name a named
// device, and anything else (blank, "3.5", "1+2") the default port 1.
PortId parse_port_field(const QString& text);
// Text that names a device rather than a number: it starts with a letter or "/"
// and holds no blanks (ttyUSB0, /dev/ttyUSB0, /dev/pts/5).
bool is_port_device_name(const QString& text);
// The text the port field and "CommPort" hold for a port.
QString port_field_text(const PortId& port);
// The device path opened for a port.
QString port_device_path(const PortId& port);
// "COM3" / "ttyUSB0": the port as the Ready text names it.
QString port_ready_name(const PortId& port);
// "Comm 3" / "ttyUSB0": the port as the failure texts name it.
QString port_failure_name(const PortId& port);

// A port present on this machine, as the port list offers it.
struct ListedPort {
    QString field;  // what goes into the port field: "1" for /dev/ttyS0, else the device name
    QString device; // the device path
    QString description;
};
// Device paths in, listing out: /dev/ttyS<k> becomes k+1, every other port keeps its name.
ListedPort listed_port_for(const QString& device_name, const QString& device_path);
