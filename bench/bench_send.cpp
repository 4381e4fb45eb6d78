// Send throughput, CPU cost, pacing and the XOFF margin of the send engine.
#include "bench_support.h"

#include "transfer/character_output.h"
#include "transfer/send_engine.h"

#include <QTimer>

namespace {

// Unpaced virtual line: how fast the engine itself goes, pumping events as it sends.
void BM_SendThroughputUnpaced(benchmark::State& state)
{
    for (auto _ : state) {
        BenchLine line(0);
        line.fill_program(1 << 20);
        const qint64 bytes = line.wire_bytes();
        const double t0 = wall_seconds();
        begin_send(*line.ctx);
        const double t = wall_seconds() - t0;
        state.SetIterationTime(t);
        state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / t;
        if (line.host.status != "Finished Sending")
            state.SkipWithError("send did not finish");
    }
}
BENCHMARK(BM_SendThroughputUnpaced)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 100 kB at a simulated 115200 baud: wall time against wire time, and CPU per second.
void BM_SendPaced115200(benchmark::State& state)
{
    for (auto _ : state) {
        BenchLine line(115200);
        line.fill_program(100 * 1000);
        const qint64 bytes = line.wire_bytes();
        const double wire_time = static_cast<double>(bytes) * 10.0 / 115200.0;
        const double c0 = process_cpu_seconds();
        const double t0 = wall_seconds();
        begin_send(*line.ctx);
        // The last bytes leave the queue after the engine is done.
        while (line.port->output_queue() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double t = wall_seconds() - t0;
        for (int i = 0; i < 100 && static_cast<qint64>(line.machine->received().size()) < bytes; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double cpu = process_cpu_seconds() - c0;
        state.SetIterationTime(t);
        state.counters["wall_over_wire"] = t / wire_time;
        state.counters["cpu_percent"] = 100.0 * cpu / t;
        state.counters["idle_s"] = static_cast<double>(line.port->idle_ns()) / 1e9;
        if (static_cast<qint64>(line.machine->received().size()) != bytes)
            state.SkipWithError("bytes lost");
    }
}
BENCHMARK(BM_SendPaced115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Held by XOFF for 10 s: what the wait costs.
void BM_SendHeldByXoff(benchmark::State& state)
{
    for (auto _ : state) {
        BenchLine line(115200);
        line.fill_program(2000);
        QTimer::singleShot(0, [&] { line.link.b().write("\x13", 1); });
        QTimer::singleShot(200, [&] { state.counters["cpu_start"] = process_cpu_seconds(); });
        QTimer::singleShot(10200, [&] {
            const double cpu = process_cpu_seconds() - state.counters["cpu_start"];
            state.counters["cpu_percent"] = 100.0 * cpu / 10.0;
            reset_transfer(*line.ctx);
        });
        const double t0 = wall_seconds();
        begin_send(*line.ctx);
        state.SetIterationTime(wall_seconds() - t0);
        state.counters.erase("cpu_start");
    }
}
BENCHMARK(BM_SendHeldByXoff)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A control that stops the sender often: the most bytes that went out after its XOFF
// had reached the PC.
void BM_BytesAfterXoff(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const MachineConfig m = often_stopping_control(baud);
        BenchLine line(baud, 0, m);
        line.fill_program(baud / 4);
        const double t0 = wall_seconds();
        begin_send(*line.ctx);
        state.SetIterationTime(wall_seconds() - t0);
        state.counters["xoffs"] = line.machine->xoff_count();
        state.counters["max_bytes_after_xoff"] = static_cast<double>(line.port->max_bytes_after_xoff());
        state.counters["overrun"] = static_cast<double>(line.machine->overrun_bytes());
    }
}
BENCHMARK(BM_BytesAfterXoff)->Arg(9600)->Arg(115200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCH_MAIN()
