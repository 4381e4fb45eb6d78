// Receive intake: lines per second from the port into the document, no filter.
#include "bench_support.h"

#include "transfer/receive_engine.h"

namespace {

void BM_ReceiveIntake(benchmark::State& state)
{
    QByteArray chunk;
    int lines_per_chunk = 0;
    // The 29-byte line repeats until the chunk holds at least 4000 bytes, here 138 lines in 4002
    // bytes, so every chunk ends on a line boundary.
    while (chunk.size() < 4000) {
        chunk += "N1234 G01 X12.5 Y-3.25 F300\r\n";
        ++lines_per_chunk;
    }
    for (auto _ : state) {
        // A fresh line is built for each iteration, outside the timing, so the document starts
        // empty for the count check.
        state.PauseTiming();
        BenchLine line(0);
        begin_receive(*line.ctx);
        state.ResumeTiming();
        // 1000000 / 138 gives 7246 chunks, just under a million lines.
        const int chunks = 1000000 / lines_per_chunk;
        for (int i = 0; i < chunks; ++i) {
            line.link.b().write(chunk.constData(), chunk.size());
            on_port_bytes(*line.ctx, static_cast<int>(chunk.size()));
        }
        state.PauseTiming();
        if (line.ctx->document.line_count() != chunks * lines_per_chunk)
            state.SkipWithError("lines lost");
        state.counters["lines"] = line.ctx->document.line_count();
        state.ResumeTiming();
        state.SetItemsProcessed(state.items_processed() + chunks * lines_per_chunk);
    }
}
BENCHMARK(BM_ReceiveIntake)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCH_MAIN()
