// Cost of an output filter script per sent line: a Lua filter that reads the line,
// offsets X and writes the line back. Goal: at most 5 us per line, everything
// included (code-page conversion, the Lua run, the three library calls).
#include "bench_support.h"

#include "script/script_hooks.h"
#include "transfer/send_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace {

const QByteArray filter_source = "SetIOLine(Offset_S('X', 0.5, GetIOLine()))\n";

// Names the filter in the format and loads it as a Send would.
void load_filter(AppContext& ctx, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("offset_x.lua"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(filter_source);
    f.close();
    ctx.copy.output_filter = path;
    load_script_hook(ctx, slot_output_filter);
}

std::vector<QByteArray> sample_lines()
{
    std::vector<QByteArray> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(QStringLiteral("N%1 G01 X%2.125 Y-%3.5 Z-0.25 F1200").arg(i).arg(i % 500).arg(i % 300).toLatin1());
    return lines;
}

// The filter hook alone, one million lines: as a started run that ends within its
// slice (a send's filter), or run to its end at once (the filter of a line a script
// sends from inside its own run).
void BM_OutputFilterPerLine(benchmark::State& state)
{
    const bool started = state.range(0) != 0;
    BenchLine line(0);
    QTemporaryDir dir;
    load_filter(*line.ctx, dir);
    if (!line.ctx->script.ready(slot_output_filter)) {
        state.SkipWithError("filter did not load");
        return;
    }
    const std::vector<QByteArray> lines = sample_lines();
    constexpr int count = 1'000'000;
    for (auto _ : state) {
        const double t0 = wall_seconds();
        qsizetype bytes = 0;
        for (int i = 0; i < count; ++i) {
            const QByteArray& text = lines[static_cast<size_t>(i) % lines.size()];
            if (started)
                filter_output_line(*line.ctx, text,
                                   [&bytes](std::optional<QByteArray> out) { bytes += out ? out->size() : 0; });
            else
                bytes += run_output_filter(*line.ctx, text).size();
        }
        const double t = wall_seconds() - t0;
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(t);
        state.counters["us_per_line"] = t / count * 1e6;
    }
    QByteArray check;
    filter_output_line(*line.ctx, "G01 X1", [&check](std::optional<QByteArray> out) { check = out.value_or("?"); });
    if (check != "G01 X1.5")
        state.SkipWithError("filter gave a wrong line");
}
BENCHMARK(BM_OutputFilterPerLine)->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A whole unpaced send of one million lines, with and without the filter: the
// difference per line is what the filter adds to a real send.
void BM_SendMillionLines(benchmark::State& state)
{
    const bool filtered = state.range(0) != 0;
    for (auto _ : state) {
        BenchLine line(0);
        QTemporaryDir dir;
        const std::vector<QByteArray> lines = sample_lines();
        for (int i = 0; i < 1'000'000; ++i)
            line.ctx->document.append_line(QString::fromLatin1(lines[static_cast<size_t>(i) % lines.size()]));
        if (filtered)
            line.ctx->copy.output_filter = dir.filePath(QStringLiteral("offset_x.lua"));
        if (filtered) {
            QFile f(line.ctx->copy.output_filter);
            if (f.open(QIODevice::WriteOnly))
                f.write(filter_source);
        }
        const double t0 = wall_seconds();
        begin_send(*line.ctx);
        // The send returns at once and runs from the event loop.
        QDeadlineTimer deadline(600'000);
        while (line.host.status != "Finished Sending" && line.host.messages.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double t = wall_seconds() - t0;
        state.SetIterationTime(t);
        state.counters["us_per_line"] = t / 1e6 * 1e6;
        if (line.host.status != "Finished Sending" || !line.host.messages.isEmpty())
            state.SkipWithError("send did not finish cleanly");
    }
}
BENCHMARK(BM_SendMillionLines)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCH_MAIN()
