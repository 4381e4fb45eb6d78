// The send over lines whose buffers the driver does not count: a pseudo-terminal, and
// a device server (ser2net, and our own RFC 2217 server) in front of a simulated
// control on a pseudo-terminal. Bytes after the control's XOFF, wall time against the
// line's nominal wire time, and CPU per MB.
#include "bench_support.h"

#include "sim/network_machine_port.h"
#include "sim/pty_port.h"
#include "support/ser2net_server.h"
#include "transfer/port_by_name.h"

namespace {

enum class Path { Pty, Ser2net, OwnRfc2217 };

struct LineRun {
    LineRun(Path path, int baud, MachineConfig m)
    {
        SerialPort* machine_port = nullptr;
        QString address;
        if (path == Path::OwnRfc2217) {
            server_port = std::make_unique<NetworkMachinePort>(NetworkScheme::Rfc2217, QHostAddress::LocalHost, 0);
            ok = server_port->open().ok();
            machine_port = server_port.get();
            address = server_port->address_text();
        } else {
            ok = pty.open().ok();
            machine_port = &pty;
            address = pty.slave_path();
            if (path == Path::Ser2net) {
                ok = ok && ser2net.start(pty.slave_path(), baud);
                address = ser2net.rfc2217_address();
            }
        }
        m.baud = baud;
        machine = std::make_unique<MachineSimulator>(*machine_port, m);
        ctx = std::make_unique<AppContext>(host, std::make_unique<PortByName>());
        host.watch(*ctx);
        use_software_handshake_line(*ctx, address, baud);
        ok = ok && ctx->link.open_port_and_start_request();
    }

    void fill_program(qint64 bytes) { wire_bytes += fill_nc_program(ctx->document, bytes); }

    bool ok = false;
    HeadlessHost host;
    PtyPort pty;
    Ser2netServer ser2net;
    std::unique_ptr<NetworkMachinePort> server_port;
    std::unique_ptr<MachineSimulator> machine;
    std::unique_ptr<AppContext> ctx;
    qint64 wire_bytes = 0;
};

bool wait_for(const std::function<bool()>& done, int ms)
{
    const double end = wall_seconds() + ms / 1000.0;
    while (!done() && wall_seconds() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A control that stops the sender often: the most bytes that reached it after its XOFF
// had reached the PC.
void bytes_after_xoff(benchmark::State& state, Path path)
{
    const int baud = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const MachineConfig m = often_stopping_control(baud);
        LineRun run(path, baud, m);
        if (!run.ok) {
            state.SkipWithError("the line did not open");
            return;
        }
        run.fill_program(baud / 5);
        const double t0 = wall_seconds();
        run.ctx->controller().start_send();
        wait_for([&] { return run.machine->received().size() >= run.wire_bytes; }, 20000);
        state.SetIterationTime(wall_seconds() - t0);
        state.counters["xoffs"] = run.machine->xoff_count();
        state.counters["max_bytes_after_xoff"] = static_cast<double>(run.machine->max_bytes_after_xoff());
        state.counters["overrun"] = static_cast<double>(run.machine->overrun_bytes());
        if (run.machine->received().size() != run.wire_bytes)
            state.SkipWithError("bytes lost");
    }
}

// 200 kB to a control that takes everything: wall time until the control has it all,
// against the wire time at the nominal 115200 baud, and CPU per MB (both ends count:
// the control runs in this process too).
void pacing(benchmark::State& state, Path path)
{
    for (auto _ : state) {
        LineRun run(path, 115200, MachineConfig{});
        if (!run.ok) {
            state.SkipWithError("the line did not open");
            return;
        }
        run.fill_program(200 * 1000);
        const double wire_time = static_cast<double>(run.wire_bytes) * 10.0 / 115200.0;
        const double c0 = process_cpu_seconds();
        const double t0 = wall_seconds();
        run.ctx->controller().start_send();
        wait_for([&] { return run.machine->received().size() >= run.wire_bytes; }, 60000);
        const double t = wall_seconds() - t0;
        const double cpu = process_cpu_seconds() - c0;
        state.SetIterationTime(t);
        state.counters["wall_over_wire"] = t / wire_time;
        state.counters["cpu_s_per_MB"] = cpu / (static_cast<double>(run.wire_bytes) / 1e6);
        if (run.machine->received().size() != run.wire_bytes)
            state.SkipWithError("bytes lost");
    }
}

void BM_BytesAfterXoffPty(benchmark::State& s) { bytes_after_xoff(s, Path::Pty); }
void BM_BytesAfterXoffSer2net(benchmark::State& s) { bytes_after_xoff(s, Path::Ser2net); }
void BM_BytesAfterXoffOwnRfc2217(benchmark::State& s) { bytes_after_xoff(s, Path::OwnRfc2217); }
void BM_PacingPty115200(benchmark::State& s) { pacing(s, Path::Pty); }
void BM_PacingSer2net115200(benchmark::State& s) { pacing(s, Path::Ser2net); }
void BM_PacingOwnRfc2217_115200(benchmark::State& s) { pacing(s, Path::OwnRfc2217); }

BENCHMARK(BM_BytesAfterXoffPty)->Arg(9600)->Arg(115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesAfterXoffSer2net)->Arg(9600)->Arg(115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesAfterXoffOwnRfc2217)->Arg(9600)->Arg(115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacingPty115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacingSer2net115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacingOwnRfc2217_115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCH_MAIN()
