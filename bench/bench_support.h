#pragma once
// Shared pieces of the transfer benchmarks: an application on a virtual line with a
// simulated control, process CPU time, and a Qt application object for the main.
#include "app/app_context.h"
#include "app/headless_host.h"
#include "transfer/virtual_serial_port.h"
#include "sim/machine_simulator.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

inline double process_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double wall_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A control with a small buffer that drains at a thirtieth of the line's rate: it
// stops the sender with XOFF often.
inline MachineConfig often_stopping_control(int baud)
{
    MachineConfig m;
    m.buffer_size = 64;
    m.high_water = 32;
    m.low_water = 8;
    m.drain_cps = baud / 30.0;
    return m;
}

// Appends NC-like lines of about 40 characters until they make `bytes` bytes on the
// wire (CR LF ends); returns the bytes they make.
inline qint64 fill_nc_program(ProgramDocument& document, qint64 bytes)
{
    qint64 n = 0;
    for (int i = 0; n < bytes; ++i) {
        const QString line = QStringLiteral("N%1 G01 X%2.125 Y-%3.5 Z-0.25 F1200").arg(i).arg(i % 500).arg(i % 300);
        document.append_line(line);
        n += line.size() + 2;
    }
    return n;
}

// The format of a line to a machine at `address`: 8N1, the software handshake, the send
// starting at once.
inline void use_software_handshake_line(AppContext& ctx, const QString& address, int baud)
{
    ctx.copy.port = PortId{1, address};
    ctx.copy.handshake = Handshake::Software;
    ctx.copy.baud = baud;
    ctx.copy.data_bits = 8;
    ctx.copy.parity = u'N';
    ctx.copy.stop_bits = 1;
    ctx.panel.wait_for_signal = false;
}

struct BenchLine {
    explicit BenchLine(int baud, int handshake = 0, MachineConfig config = {}) : link(baud)
    {
        auto a = link.take_a();
        port = a.get();
        ctx = std::make_unique<AppContext>(host, std::move(a));
        host.watch(*ctx);
        ctx->copy.handshake = static_cast<Handshake>(handshake);
        // Baud 0: the line is never the limit (an instant wire and a nominal rate the
        // pacing never waits for), so what is measured is the engine itself.
        ctx->copy.baud = baud > 0 ? baud : 1'000'000'000;
        ctx->copy.data_bits = 8;
        ctx->copy.parity = u'N';
        ctx->copy.stop_bits = 1;
        ctx->panel.wait_for_signal = false;
        port->set_keep_wire_log(false);
        link.b().set_keep_wire_log(false);
        link.b().open();
        config.baud = baud;
        config.hardware = handshake == 4;
        machine = std::make_unique<MachineSimulator>(link.b(), config);
        ctx->link.open_port_and_start_request();
        port->apply({.baud = ctx->copy.baud});
    }

    // A program of `bytes` bytes in NC-like lines of about 40 characters.
    void fill_program(qint64 bytes) { fill_nc_program(ctx->document, bytes); }

    qint64 wire_bytes() const
    {
        qint64 n = 0;
        for (int i = 1; i <= ctx->document.line_count(); ++i)
            n += static_cast<qint64>(ctx->document.line_utf8(i).size()) + 2;
        return n;
    }

    HeadlessHost host;
    VirtualLink link;
    VirtualSerialPort* port = nullptr;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<MachineSimulator> machine;
};

#define VELMORA_BENCH_MAIN()                                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        ::benchmark::Initialize(&argc, argv);                                                                          \
        ::benchmark::RunSpecifiedBenchmarks();                                                                         \
        ::benchmark::Shutdown();                                                                                       \
        return 0;                                                                                                      \
    }
