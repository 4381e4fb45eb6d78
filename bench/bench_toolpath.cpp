// The tool path of a 100 MB program of 2 million lines: the whole build, the longest
// slice the background build takes from the event loop, the path's memory against the
// file, and the modal state and restart program at the last block.
#include "bench_support.h"

#include "base/program_document.h"
#include "toolpath/restart_program.h"
#include "toolpath/toolpath_builder.h"

#include <QEventLoop>
#include <ctime>
#include <string>

namespace {

// A program as CAM writes them: short straight moves, now and then an arc, a tool
// change in the middle; every line padded to 50 bytes with its CR LF.
std::string make_program(size_t lines)
{
    std::string data;
    data.reserve(lines * 50 + 64);
    for (size_t i = 0; i < lines; ++i) {
        std::string line;
        const int x = static_cast<int>(i % 2000);
        if (i == lines / 2)
            line = "N" + std::to_string(i) + " G0 Z50. T2 M6";
        else if (i % 50 == 49)
            line = "N" + std::to_string(i) + " G3 X" + std::to_string(x - 1) + ".845 Y-6.289 R.5 F800";
        else
            line = "N" + std::to_string(i) + " G1 X" + std::to_string(x) + ".345 Y-6.789 Z-0." +
                   std::to_string(i % 10) + " F1500";
        line.resize(48, ' ');
        data += line;
        data += "\r\n";
    }
    return data;
}

double thread_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const std::string& program_text()
{
    static const std::string data = make_program(2'000'000);
    return data;
}

void BM_ToolpathBuild100MB(benchmark::State& state)
{
    ProgramDocument doc;
    doc.load_bytes(program_text());
    for (auto _ : state) {
        ToolpathBuilder builder(doc, ToolpathOptions{});
        builder.build_now();
        state.PauseTiming();
        state.counters["lines"] = builder.lines_done();
        state.counters["vertices"] = builder.path().vertex_count();
        state.counters["path_over_file"] =
            static_cast<double>(builder.path().memory_bytes()) / static_cast<double>(program_text().size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToolpathBuild100MB)->Iterations(3)->Unit(benchmark::kMillisecond);

// The background build as the window runs it: the longest slice of work between two
// returns to the event loop (thread CPU time, so a loaded machine's preemption does
// not count), and the whole time until it finishes.
void BM_ToolpathBackground100MB(benchmark::State& state)
{
    ProgramDocument doc;
    doc.load_bytes(program_text());
    for (auto _ : state) {
        ToolpathBuilder builder(doc, ToolpathOptions{});
        QEventLoop loop;
        double slice_start = 0;
        double longest = 0;
        int slices = 0;
        QObject::connect(&builder, &ToolpathBuilder::progressed, [&](int) {
            longest = std::max(longest, thread_cpu_seconds() - slice_start);
            ++slices;
        });
        QObject::connect(&builder, &ToolpathBuilder::finished, &loop, &QEventLoop::quit);
        // A zero timer runs between slices, as the editor's own events would.
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] { slice_start = thread_cpu_seconds(); });
        slice_start = thread_cpu_seconds();
        probe.start();
        builder.start();
        loop.exec();
        state.counters["longest_slice_ms"] = longest * 1e3;
        state.counters["slices"] = slices;
    }
}
BENCHMARK(BM_ToolpathBackground100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StateAndRestartAtLastBlock(benchmark::State& state)
{
    ProgramDocument doc;
    doc.load_bytes(program_text());
    ToolpathBuilder builder(doc, ToolpathOptions{});
    builder.build_now();
    const int last = doc.line_count();
    for (auto _ : state) {
        // One line short of the end, so the state comes from a checkpoint and not the
        // builder's own copy.
        benchmark::DoNotOptimize(builder.state_after(last - 1));
        benchmark::DoNotOptimize(restart_program(doc, builder, last));
        benchmark::DoNotOptimize(line_after_tool_change(builder, 2));
    }
}
BENCHMARK(BM_StateAndRestartAtLastBlock)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCH_MAIN()
