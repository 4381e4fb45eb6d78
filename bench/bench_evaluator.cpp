/*
 * Times evaluate_expression on short value texts. BM_EvaluateNcTexts runs all four texts in each
 * iteration, while BM_EvaluateOneText, through BENCHMARK_CAPTURE, runs one text alone, including a
 * spaced copy of the function text that shows what blanks cost. Both report items processed, and
 * BENCHMARK_MAIN supplies main.
 */
#include "base/expression_evaluator.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

// Value texts as they stand behind NC addresses; the figure is evaluations per second.
static void BM_EvaluateNcTexts(benchmark::State& state)
{
    const QStringList texts = {QStringLiteral("12.5"), QStringLiteral("10*2"), QStringLiteral("-0.5/2"),
                               QStringLiteral("SIN(30)*2")};
    for (auto _ : state) {
        for (const QString& t : texts)
            benchmark::DoNotOptimize(evaluate_expression(t));
    }
    // Four texts an iteration, so the rate is per text, not per set.
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_EvaluateNcTexts);

static void BM_EvaluateOneText(benchmark::State& state, const char* text)
{
    const QString t = QString::fromLatin1(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluate_expression(t));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_EvaluateOneText, plain_number, "12.5");
BENCHMARK_CAPTURE(BM_EvaluateOneText, product, "10*2");
BENCHMARK_CAPTURE(BM_EvaluateOneText, quotient, "-0.5/2");
BENCHMARK_CAPTURE(BM_EvaluateOneText, function, "SIN(30)*2");
BENCHMARK_CAPTURE(BM_EvaluateOneText, with_blanks, "SIN( 30 ) * 2");

BENCHMARK_MAIN();
