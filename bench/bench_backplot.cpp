// Redrawing the backplot of a 2,000,000-line program (a 3-D surface finish: 1,000
// passes of 2,000 moves of 0.05 mm over a 100 x 100 mm face) into a 1000 x 700
// picture, as the window's canvas does: the whole program in view, zoomed in on a
// small part, in the top and the isometric view, with the block at the caret drawn
// bold and half the program marked as sent. The budget is 16 ms a redraw: both a
// redraw where only the caret or the window asked for it, and the first one after the
// picture moved (a pan, a zoom), where the path is drawn afresh.
#include "app/backplot_model.h"
#include "app/backplot_painter.h"
#include "base/program_document.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr int kPasses = 1000;
constexpr int kMoves = 2000;

struct BigPlot {
    BigPlot()
    {
        QStringList lines;
        lines.reserve(kPasses * kMoves + 4);
        lines << QStringLiteral("G90 G21 G17") << QStringLiteral("G0 X0 Y0 Z5") << QStringLiteral("G1 Z0 F2000");
        for (int pass = 0; pass < kPasses; ++pass) {
            const double y = pass * 0.1;
            for (int i = 0; i < kMoves; ++i) {
                const int step = (pass % 2 == 0) ? i : kMoves - 1 - i;
                const double x = step * 0.05;
                const double z = 2 * std::sin(x / 7) * std::cos(y / 9);
                lines << QStringLiteral("X%1 Y%2 Z%3").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3).arg(z, 0, 'f', 3);
            }
        }
        lines << QStringLiteral("G0 Z5") << QStringLiteral("M30");
        document.set_text(lines.join(u'\n'));
        model = std::make_unique<BackplotModel>(document, ToolpathOptions{});
        model->build_now();
        model->set_viewport(QSizeF(1000, 700));
        model->set_caret_line(document.line_count() / 3);
        model->set_sent_line(document.line_count() / 2);
    }
    ProgramDocument document;
    std::unique_ptr<BackplotModel> model;
};

BigPlot& big()
{
    static BigPlot plot;
    return plot;
}

enum class Redraw { Same, Moved };

void redraw(benchmark::State& state, PlotView view, double zoom, Redraw kind = Redraw::Same)
{
    BigPlot& plot = big();
    BackplotModel& m = *plot.model;
    m.set_view(view);
    if (zoom != 1)
        m.pinch(zoom, QPointF(500, 350));
    QImage image(1000, 700, QImage::Format_RGB32);
    BackplotPainter painter;
    double step = 1;
    for (auto _ : state) {
        if (kind == Redraw::Moved) {
            // A pixel to and fro: the same moves in sight, each redraw a new picture.
            m.pan(QPointF(step, 0));
            step = -step;
        }
        QPainter p(&image);
        painter.paint(p, m);
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["vertices"] = m.path().vertex_count();
    state.counters["lines_drawn"] = static_cast<double>(painter.lines_drawn());
    if (kind == Redraw::Moved && !painter.path_redrawn())
        state.SkipWithError("the path was not drawn afresh");
}

void BM_BackplotWholeProgramTop(benchmark::State& s) { redraw(s, PlotView::Top, 1); }
void BM_BackplotWholeProgramIso(benchmark::State& s) { redraw(s, PlotView::Iso, 1); }
void BM_BackplotSmallPartTop(benchmark::State& s) { redraw(s, PlotView::Top, 60); }
void BM_BackplotSmallPartIso(benchmark::State& s) { redraw(s, PlotView::Iso, 60); }
void BM_BackplotMidZoomTop(benchmark::State& s) { redraw(s, PlotView::Top, 6); }
void BM_BackplotWholeProgramTopMoved(benchmark::State& s) { redraw(s, PlotView::Top, 1, Redraw::Moved); }
void BM_BackplotWholeProgramIsoMoved(benchmark::State& s) { redraw(s, PlotView::Iso, 1, Redraw::Moved); }
void BM_BackplotMidZoomTopMoved(benchmark::State& s) { redraw(s, PlotView::Top, 6, Redraw::Moved); }
void BM_BackplotSmallPartTopMoved(benchmark::State& s) { redraw(s, PlotView::Top, 60, Redraw::Moved); }
void BM_BackplotSmallPartIsoMoved(benchmark::State& s) { redraw(s, PlotView::Iso, 60, Redraw::Moved); }

BENCHMARK(BM_BackplotWholeProgramTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotWholeProgramIso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotMidZoomTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotSmallPartTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotSmallPartIso)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotWholeProgramTopMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotWholeProgramIsoMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotMidZoomTopMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotSmallPartTopMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackplotSmallPartIsoMoved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
