/*
 * Times three word transforms from nc_words over the same four sample lines: an X offset of 0.5, a
 * Y scale of 1.25 and a 30 rotation. Each benchmark reports lines per second. The lines are built
 * once in a function-local static, so building them stays outside the timed loops.
 */
#include "script/nc_word_strings.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Typical program lines of about 40 characters; the figure is lines per second.
const QStringList& lines()
{
    // Built on the first call only; later calls return the same list.
    static const QStringList l = {
        QStringLiteral("N120 G01 X125.375 Y-40.25 Z-2.5 F350.0"),
        QStringLiteral("N130 G02 X130.5 Y-35.125 I5.125 J0.0 (A)"),
        QStringLiteral("N140 G01 X-12.75 Y88.0 Z-1.25 (FINISH)"),
        QStringLiteral("N150 G00 X0.0 Y0.0 Z25.0 M09 (RETRACT)"),
    };
    return l;
}

} // namespace

static void BM_Offset_S(benchmark::State& state)
{
    const QString x = QStringLiteral("X");
    for (auto _ : state)
        for (const QString& l : lines())
            benchmark::DoNotOptimize(nc_words::Offset_S(x, 0.5, l));
    // Each iteration handles all four lines, so the items are iterations times four.
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(BM_Offset_S);

static void BM_Scale_S(benchmark::State& state)
{
    const QString y = QStringLiteral("Y");
    for (auto _ : state)
        for (const QString& l : lines())
            benchmark::DoNotOptimize(nc_words::Scale_S(y, 1.25, l));
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(BM_Scale_S);

static void BM_Rotate_S(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& l : lines())
            benchmark::DoNotOptimize(nc_words::Rotate_S(30.0, l));
    state.SetItemsProcessed(state.iterations() * lines().size());
}
BENCHMARK(BM_Rotate_S);

BENCHMARK_MAIN();
