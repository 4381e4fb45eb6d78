/*
 * Holds a serial backend at index 0 and a network backend at index 1, and forwards each call to
 * the one active() selects. Both backends' data, CTS, line-closed and open-outcome signals are
 * relayed as this object's own, so listeners connect once. Device, settings and monitored events
 * are given to both, so whichever open() picks from the device text is already set up.
 */
#include "transfer/port_by_name.h"

#include "config/network_address.h"
#include "transfer/network_port.h"
#include "transfer/qt_serial_port.h"

PortByName::PortByName()
{
    ports_[0] = std::make_unique<QtSerialPortBackend>();
    ports_[1] = std::make_unique<NetworkPort>();
    for (auto& port : ports_) {
        connect(port.get(), &SerialPort::rx_chars, this, &SerialPort::rx_chars);
        connect(port.get(), &SerialPort::cts_changed, this, &SerialPort::cts_changed);
        connect(port.get(), &SerialPort::line_closed, this, &SerialPort::line_closed);
        QObject::connect(&port->open_signals, &PortOpenSignals::ready, &open_signals, &PortOpenSignals::ready);
        QObject::connect(&port->open_signals, &PortOpenSignals::failed, &open_signals, &PortOpenSignals::failed);
    }
}

PortByName::~PortByName()
{
    for (auto& port : ports_)
        port->close();
}

void PortByName::set_device(const QString& device)
{
    device_ = device;
    for (auto& port : ports_)
        port->set_device(device);
}

void PortByName::settings_applied(const LineSettings&)
{
    // Each backend receives this object's current settings; the earlier settings passed in are not
    // used here.
    for (auto& port : ports_)
        port->apply(settings());
}

void PortByName::set_monitor_events(unsigned events)
{
    for (auto& port : ports_)
        port->set_monitor_events(events);
}

OpenResult PortByName::open()
{
    // Both backends close first, so a port opened under the other kind never stays open after the
    // choice switches.
    close();
    // network_ changes only here, so active() keeps pointing at the backend chosen by the last
    // open until the next one.
    network_ = is_network_port_text(device_);
    return active().open();
}

void PortByName::close()
{
    for (auto& port : ports_)
        port->close();
}
