// Loading a 100 MB program of 2 million lines: time, memory and line access.
#include "bench_support.h"

#include <fstream>
#include <random>
#include <string>

namespace {

// Reads /proc/self/status key by key until it finds "VmRSS:", then returns the number after it,
// which that file gives in kB; it returns 0 when the file cannot be read or the key never appears.
long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // After a key that does not match, skips the rest of its line, so the next read lands on
        // the next key.
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

std::string make_program(size_t lines, size_t bytes)
{
    std::string data;
    data.reserve(bytes + 64);
    // With the load figures, 100,000,000 / 2,000,000 = 50 bytes a line, less 2 for CR LF, gives 48
    // characters; line access asks for 50 bytes a line and gets the same 48.
    const size_t per_line = bytes / lines - 2;
    for (size_t i = 0; i < lines; ++i) {
        std::string line = "N" + std::to_string(i) + " G01 X12.345 Y-6.789 Z-0.5 F1500";
        line.resize(per_line, ' ');
        data += line;
        data += "\r\n";
    }
    return data;
}

void BM_DocumentLoad100MB(benchmark::State& state)
{
    const std::string data = make_program(2'000'000, 100'000'000);
    for (auto _ : state) {
        ProgramDocument doc;
        const long before = resident_kb();
        doc.load_bytes(data);
        // The resident size is read with the clock paused, so reading /proc is not counted in the
        // load time.
        state.PauseTiming();
        const long after = resident_kb();
        state.counters["lines"] = doc.line_count();
        // Growth per file byte: for example 150,000 kB more resident gives 153,600,000 /
        // 100,000,000 = 1.536.
        state.counters["rss_over_file"] = static_cast<double>(after - before) * 1024.0 / static_cast<double>(data.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocumentLoad100MB)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DocumentLineAccess(benchmark::State& state)
{
    ProgramDocument doc;
    const std::string data = make_program(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(0)) * 50);
    doc.load_bytes(data);
    std::mt19937 rng(7);
    // The fixed seed draws the same line numbers, from 1 to line_count, in every run.
    std::uniform_int_distribution<int> pick(1, doc.line_count());
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.line_bytes(pick(rng)));
}
BENCHMARK(BM_DocumentLineAccess)->Arg(1000)->Arg(2'000'000);

} // namespace

VELMORA_BENCH_MAIN()
