#include "app/backplot_model.h"
#include "app/backplot_painter.h"
#include "base/program_document.h"
#include "support/utf8_text.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A pocket, then a dense zigzag of 0.05 mm moves (many on one pixel) with rapids
// between its passes, so the picture holds every kind of line and the reduction.
QString pocket_and_zigzag()
{
    QStringList lines{QStringLiteral("G90 G21"), QStringLiteral("G0 X0 Y0 Z5"), QStringLiteral("G1 Z-1 F100"),
                      QStringLiteral("X40"),     QStringLiteral("Y20"),         QStringLiteral("X0"),
                      QStringLiteral("Y0"),      QStringLiteral("G0 Z5")};
    for (int pass = 0; pass < 6; ++pass) {
        lines << QStringLiteral("G0 X0 Y%1 Z0").arg(25 + pass * 2) << QStringLiteral("G1");
        for (int i = 1; i <= 400; ++i)
            lines << QStringLiteral("X%1 Z%2").arg(i * 0.05, 0, 'f', 2).arg(std::sin(i / 20.0), 0, 'f', 3);
        lines << QStringLiteral("G0 Z5");
    }
    lines << QStringLiteral("M30");
    return lines.join(u'\n');
}

// The painter keeps the path's picture between paints. Whatever changed in between,
// what it paints is what a painter drawing afresh paints; it draws the path again
// only when something but the caret changed.
TEST(BackplotPicture, AKeptPictureEqualsAFreshDrawingAfterEachChange)
{
    ProgramDocument document;
    document.set_text(pocket_and_zigzag());
    BackplotModel model(document, ToolpathOptions{});
    model.build_now();
    model.set_viewport(QSizeF(300, 200));
    model.set_caret_line(4);
    BackplotPainter kept;

    struct Step {
        const char* what;
        std::function<void()> change;
        double factor;
        bool redraws;
    } const steps[] = {
        {"the first paint", [] {}, 1, true},
        {"the same again", [] {}, 1, false},
        {"the caret moves", [&] { model.set_caret_line(20); }, 1, false},
        {"a pan of whole pixels", [&] { model.pan(QPointF(12, -7)); }, 1, true},
        {"a pan of part of a pixel", [&] { model.pan(QPointF(0.4, 0.3)); }, 1, true},
        {"a zoom", [&] { model.pinch(2.5, QPointF(100, 80)); }, 1, true},
        {"a zoom out", [&] { model.zoom_out(); }, 1, true},
        {"another view", [&] { model.set_view(PlotView::Iso); }, 1, true},
        {"the send moves on",
         [&] {
             model.set_sent_line(300);
             // The sent part is drawn at most ten times a second.
             ASSERT_TRUE(QTest::qWaitFor([&] { return model.sent_line() == 300; }, 2000));
         },
         1, true},
        {"a larger canvas", [&] { model.set_viewport(QSizeF(360, 240)); }, 1, true},
        {"an edit",
         [&] {
             document.set_line(4, str("X60"));
             QCoreApplication::processEvents(); // the builder takes the edit from the event loop
             model.build_now();
         },
         1, true},
        {"a larger display", [] {}, 1.5, true},
        {"other colours", [&] { kept.colours.feed = QColor(0x12, 0x34, 0x56); }, 1.5, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const QImage picture = kept.render(model, step.factor);
        EXPECT_EQ(kept.path_redrawn(), step.redraws);
        BackplotPainter fresh;
        fresh.colours = kept.colours;
        EXPECT_TRUE(picture == fresh.render(model, step.factor));
        EXPECT_EQ(kept.lines_drawn(), fresh.lines_drawn());
    }
}

} // namespace
