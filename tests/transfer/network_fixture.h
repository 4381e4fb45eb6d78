#pragma once
#include "app/app_context.h"
#include "base/code_page.h"
#include "app/headless_host.h"
#include "sim/machine_simulator.h"
#include "sim/network_machine_port.h"
#include "transfer/port_by_name.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// A control at a quarter of a 19200 line's rate: it throttles the send often.
inline MachineConfig slow_control()
{
    MachineConfig m;
    m.buffer_size = 128;
    m.high_water = 64;
    m.low_water = 16;
    m.drain_cps = 480;
    return m;
}

// A control that holds a 9600 send most of the time.
inline MachineConfig mostly_holding_control()
{
    MachineConfig m;
    m.buffer_size = 64;
    m.high_water = 32;
    m.low_water = 8;
    m.drain_cps = 200;
    return m;
}

// The program with the port the window uses, whose field names `address`; the
// machine is wherever the test puts it. Tests connect to loopback addresses only.
struct NetworkProgram {
    explicit NetworkProgram(const QString& address, int handshake = 0, int baud = 115200)
    {
        ctx = std::make_unique<AppContext>(host, std::make_unique<PortByName>());
        host.watch(*ctx);
        ctx->data_folder = dir.path() + QStringLiteral("/");
        ctx->install_folder = ctx->data_folder;
        ctx->copy.port = PortId{1, address};
        ctx->copy.handshake = static_cast<Handshake>(handshake);
        ctx->panel.handshake_cts = handshake == 4;
        ctx->panel.wait_for_signal = false;
        ctx->copy.baud = baud;
        ctx->copy.data_bits = 8;
        ctx->copy.parity = u'N';
        ctx->copy.stop_bits = 1;
        QObject::connect(&ctx->controller(), &TransferController::finished,
                         [this](const TransferOutcome& o) { outcome = o; });
    }

    void set_program(const QStringList& lines)
    {
        ctx->document.clear();
        for (const QString& l : lines)
            ctx->document.append_line(l);
    }
    static QByteArray wire_of(const QStringList& lines)
    {
        QByteArray out;
        for (const QString& l : lines)
            out += code_page::encode(l) + "\r\n";
        return out;
    }
    static QStringList numbered_program(int lines)
    {
        QStringList program;
        for (int i = 0; i < lines; ++i)
            program << QStringLiteral("N%1 G01 X%2.125 Y-12.5 F300").arg(i * 10).arg(i);
        return program;
    }
    static bool pump_until(const std::function<bool()>& done, int timeout_ms = 10000)
    {
        QDeadlineTimer deadline(timeout_ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    QTemporaryDir dir;
    HeadlessHost host;
    std::unique_ptr<AppContext> ctx;
    std::optional<TransferOutcome> outcome;
};

// Our own server, already made, opened on loopback with a simulated control behind it,
// and the program's line connected to it. Each step asserts, so a test stops at once
// when one fails.
inline void connect_program_to_server(NetworkMachinePort& server, std::unique_ptr<MachineSimulator>& machine,
                                      std::unique_ptr<NetworkProgram>& program, int handshake, MachineConfig m,
                                      int baud)
{
    ASSERT_TRUE(server.open()) << server.last_error().toStdString();
    m.hardware = handshake == 4;
    m.baud = baud;
    if (m.hardware)
        server.set_monitor_events(EventRxChar | EventCts);
    machine = std::make_unique<MachineSimulator>(server, m);
    program = std::make_unique<NetworkProgram>(server.address_text(), handshake, baud);
    ASSERT_TRUE(program->ctx->link.open_port_and_start_request()) << program->ctx->link.open_failure().toStdString();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return server.has_client(); }));
}
