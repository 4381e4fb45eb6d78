#pragma once
#include "app/app_context.h"
#include "support/event_pump.h"
#include "app/headless_host.h"
#include "config/port_name.h"
#include "sim/machine_simulator.h"
#include "sim/pty_port.h"
#include "transfer/qt_serial_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

// The program on a real tty: Qt Serial Port on the slave side of a pseudo-terminal,
// the simulated control on its master side, both in this process.
struct PtyFixture : ::testing::Test {
    void start(bool wait_for_signal = false)
    {
        ASSERT_TRUE(machine_port.open()) << machine_port.last_error().toStdString();
        ctx = std::make_unique<AppContext>(host, std::make_unique<QtSerialPortBackend>());
        host.watch(*ctx);
        ctx->data_folder = dir.path() + QStringLiteral("/");
        ctx->install_folder = ctx->data_folder;
        ctx->copy.port = parse_port_field(machine_port.slave_path());
        ctx->copy.handshake = Handshake::Software;
        ctx->copy.baud = 115200;
        ctx->panel.wait_for_signal = wait_for_signal;
        machine = std::make_unique<MachineSimulator>(machine_port, MachineConfig{});
        ASSERT_TRUE(ctx->link.open_port_and_start_request()) << ctx->link.open_failure().toStdString();
        QObject::connect(&ctx->controller(), &TransferController::finished,
                         [this](const TransferOutcome& o) { outcomes.push_back(o); });
    }

    void set_program(const QStringList& lines)
    {
        ctx->document.clear();
        for (const QString& l : lines)
            ctx->document.append_line(l);
    }

    bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000)
    {
        // Sleeps in the event loop between looks, so the test itself uses no processor
        // time worth counting.
        QDeadlineTimer deadline(timeout_ms);
        while (!done() && !deadline.hasExpired())
            pump_events_wait(10);
        return done();
    }
    void settle(int ms) { pump_until([] { return false; }, ms); }

    // The machine's side of the line goes away, as when the control is switched off
    // or its end of the cable is pulled: the slave sees a hang-up.
    void machine_hangs_up() { machine_port.close(); }

    bool ended() const { return !outcomes.empty(); }

    PtyPort machine_port;
    QTemporaryDir dir;
    HeadlessHost host;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<MachineSimulator> machine;
    std::vector<TransferOutcome> outcomes;
};

// CPU time this process has used, user and system, in seconds.
inline double cpu_seconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
