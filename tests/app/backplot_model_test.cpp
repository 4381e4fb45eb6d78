#include "app/backplot_index.h"
#include "app/backplot_model.h"
#include "app/backplot_view.h"
#include "base/program_document.h"
#include "support/utf8_text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds or the time is up.
bool run_events_until(const std::function<bool()>& done, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A square pocket: a rapid down to the corner, four feed moves round it, a rapid up.
const char* const kSquare = "G90 G21\n"      // 1
                            "G0 X0 Y0 Z5\n"   // 2
                            "G1 Z-1 F100\n"   // 3
                            "X40\n"           // 4
                            "Y20\n"           // 5
                            "X0\n"            // 6
                            "Y0\n"            // 7
                            "G0 Z5\n"         // 8
                            "M30\n";          // 9

struct Plot {
    explicit Plot(const char* text, QSizeF viewport = QSizeF(400, 300))
    {
        document.set_text(str(text));
        model = std::make_unique<BackplotModel>(document, ToolpathOptions{});
        model->build_now();
        model->set_viewport(viewport);
    }
    QPointF on_screen(double x, double y, double z) const { return model->camera().to_screen(x, y, z); }

    ProgramDocument document;
    std::unique_ptr<BackplotModel> model;
};

TEST(BackplotCamera, EachViewLooksAtTheRightPlane)
{
    PlotCamera c;
    struct Case {
        PlotView view;
        QPointF expected; // the plane point of (1, 2, 3)
    } const cases[] = {
        {PlotView::Top, {1, 2}},
        {PlotView::Front, {1, 3}},
        {PlotView::Side, {2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(plot_view_name(k.view).toStdString());
        c.set_view(k.view);
        EXPECT_EQ(c.project(1, 2, 3), k.expected);
    }
    // Iso: X runs down to the right, Y up to the right, Z straight up.
    c.set_view(PlotView::Iso);
    const QPointF x = c.project(1, 0, 0), y = c.project(0, 1, 0), z = c.project(0, 0, 1);
    EXPECT_GT(x.x(), 0);
    EXPECT_LT(x.y(), 0);
    EXPECT_GT(y.x(), 0);
    EXPECT_GT(y.y(), 0);
    EXPECT_DOUBLE_EQ(z.x(), 0);
    EXPECT_GT(z.y(), 0);
}

TEST(BackplotCamera, FitZoomAndPan)
{
    PlotCamera c;
    c.set_viewport(QSizeF(400, 300));
    const PlotBox box{-10, 30, 0, 20, -5, 5};
    for (const PlotView view : {PlotView::Top, PlotView::Front, PlotView::Side, PlotView::Iso}) {
        SCOPED_TRACE(plot_view_name(view).toStdString());
        c.set_view(view);
        c.fit(box);
        // Every corner of the box lies inside the viewport, and it fills one way.
        QRectF drawn;
        for (double x : {box.min_x, box.max_x})
            for (double y : {box.min_y, box.max_y})
                for (double z : {box.min_z, box.max_z})
                    drawn |= QRectF(c.to_screen(x, y, z), QSizeF(0.001, 0.001));
        EXPECT_TRUE(QRectF(0, 0, 400, 300).contains(drawn));
        EXPECT_TRUE(drawn.width() > 300 || drawn.height() > 250);
    }
    // A zoom keeps the point under the fingers where it is.
    c.set_view(PlotView::Top);
    c.fit(box);
    const QPointF about(100, 80);
    const QPointF before = c.to_plane(about);
    c.zoom(3, about);
    EXPECT_NEAR(c.to_plane(about).x(), before.x(), 1e-9);
    EXPECT_NEAR(c.to_plane(about).y(), before.y(), 1e-9);
    // A drag moves the picture with the finger.
    const QPointF origin = c.to_screen(0, 0, 0);
    c.pan(QPointF(25, -10));
    EXPECT_NEAR(c.to_screen(0, 0, 0).x(), origin.x() + 25, 1e-9);
    EXPECT_NEAR(c.to_screen(0, 0, 0).y(), origin.y() - 10, 1e-9);
    // Zoom stops at its limits; a flat or empty box still gets a usable scale.
    c.zoom(1e30, about);
    EXPECT_EQ(c.scale(), PlotCamera::kMaxScale);
    c.fit(PlotBox{});
    EXPECT_GT(c.scale(), 0);
}

TEST(BackplotModel, ATapPicksTheBlockUnderTheFinger)
{
    Plot plot(kSquare);
    BackplotModel& m = *plot.model;
    // The middle of each side of the pocket, and a finger's width beside it.
    struct Case {
        QPointF at;
        int line;
    } const cases[] = {
        {plot.on_screen(20, 0, -1), 4},
        {plot.on_screen(40, 10, -1), 5},
        {plot.on_screen(20, 20, -1) + QPointF(0, 10), 6},
        {plot.on_screen(0, 10, -1) - QPointF(12, 0), 7},
        {plot.on_screen(20, 10, -1), 0}, // the middle of the pocket: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(m.line_at(c.at), c.line);
    }
}

TEST(BackplotModel, TheCaretsBlockAndTheToolPosition)
{
    Plot plot(kSquare);
    BackplotModel& m = *plot.model;
    m.set_caret_line(5);
    const auto [first, end] = m.caret_vertices();
    ASSERT_EQ(end - first, 1);
    EXPECT_EQ(m.tool_vertex(), first);
    const PathPoint tool = m.path().points()[static_cast<std::size_t>(m.tool_vertex())];
    EXPECT_FLOAT_EQ(tool.x, 40);
    EXPECT_FLOAT_EQ(tool.y, 20);
    // A block that does not move (M30) leaves the tool where the last move took it.
    m.set_caret_line(9);
    EXPECT_EQ(m.caret_vertices().first, m.caret_vertices().second);
    EXPECT_EQ(m.tool_vertex(), m.path().vertex_count() - 1);
    // A line past the end is nothing.
    m.set_caret_line(40);
    EXPECT_EQ(m.tool_vertex(), -1);
}

TEST(BackplotModel, TheSentPartRedrawsAtMostTenTimesASecond)
{
    Plot plot(kSquare);
    BackplotModel& m = *plot.model;
    // The build's own redraws are over: no redraw for two periods (a busy machine may
    // hold the last one back).
    int redraws = 0;
    QObject::connect(&m, &BackplotModel::changed, [&redraws] { ++redraws; });
    for (int quiet = -1; quiet != redraws;) {
        quiet = redraws;
        run_events_until([] { return false; }, 2 * BackplotModel::kRefreshMs);
    }
    redraws = 0;
    for (int line = 1; line <= 6; ++line)
        m.set_sent_line(line);
    EXPECT_EQ(redraws, 1) << "the first report draws at once";
    EXPECT_EQ(m.sent_line(), 1);
    ASSERT_TRUE(run_events_until([&] { return redraws == 2; }, 5000));
    run_events_until([] { return false; }, BackplotModel::kRefreshMs + 20);
    EXPECT_EQ(redraws, 2) << "the rest once, when the period ends";
    EXPECT_EQ(m.sent_line(), 6);
    EXPECT_EQ(m.sent_vertex(), m.path().vertices_of_line(6).first);
}

TEST(BackplotModel, FollowsTheGrowingPathUntilTheOperatorZooms)
{
    Plot plot(kSquare);
    BackplotModel& m = *plot.model;
    EXPECT_TRUE(m.follows_path());
    m.zoom_in();
    EXPECT_FALSE(m.follows_path());
    const double zoomed = m.camera().scale();
    m.set_viewport(QSizeF(200, 150));
    EXPECT_EQ(m.camera().scale(), zoomed) << "a zoomed picture keeps its zoom";
    m.set_view(PlotView::Front);
    EXPECT_TRUE(m.follows_path()) << "a view shows the whole path";
    EXPECT_EQ(m.extents_text(), str("X 0.000 to 40.000   Y 0.000 to 20.000   Z -1.000 to 5.000 mm"));
    EXPECT_TRUE(m.run_time_text().startsWith(str("Run time 0:01:"))) << m.run_time_text().toStdString();
}

TEST(BackplotModel, AnEditRedrawsFromTheChangedBlockOn)
{
    Plot plot(kSquare);
    BackplotModel& m = *plot.model;
    plot.document.set_line(4, str("X60"));
    QCoreApplication::processEvents(); // the builder takes the edit from the event loop
    m.build_now();
    EXPECT_EQ(m.line_at(plot.on_screen(50, 0, -1)), 4);
    EXPECT_EQ(m.index().vertex_count(), m.path().vertex_count());
    EXPECT_EQ(m.extents_text(), str("X 0.000 to 60.000   Y 0.000 to 20.000   Z -1.000 to 5.000 mm"));
}

// A long program of tiny moves: whatever the zoom, the drawing holds no more lines
// than the screen has room for, and none of them lies out of sight.
TEST(BackplotReduction, ManyMovesOnOnePixelAreDrawnOnce)
{
    std::vector<PathPoint> points{{0, 0, 0}};
    std::vector<MoveKind> kinds{MoveKind::Start};
    // Passes across a 100 x 100 mm face, 0.05 mm steps, 1 mm apart.
    for (int pass = 0; pass <= 100; ++pass)
        for (int i = 0; i <= 2000; ++i) {
            const float x = (pass % 2 == 0) ? i * 0.05f : 100 - i * 0.05f;
            points.push_back({x, static_cast<float>(pass), 0});
            kinds.push_back(i == 0 ? MoveKind::Rapid : MoveKind::Feed);
        }
    PlotIndex index;
    index.update(points, kinds);
    PlotCamera camera;
    camera.set_viewport(QSizeF(200, 200));
    camera.fit(PlotBox{0, 100, 0, 100, 0, 0});
    PlotLines lines;
    std::vector<std::uint8_t> lit;
    reduce_path(index, points, kinds, camera, 0, static_cast<int>(points.size()), lines, lit);
    const std::size_t whole = lines.feed.size() + lines.rapid.size();
    EXPECT_GT(lines.feed.size(), 101u * 50) << "every pass is drawn";
    EXPECT_LT(whole, points.size() / 10);
    EXPECT_EQ(lines.rapid.size(), 101u) << "one rapid to the start of each pass";

    // Zoomed far in on one corner: only the lines in sight.
    camera.zoom(200, camera.to_screen(0, 0, 0));
    lines.clear();
    reduce_path(index, points, kinds, camera, 0, static_cast<int>(points.size()), lines, lit);
    EXPECT_GT(lines.feed.size(), 0u);
    EXPECT_LT(lines.feed.size(), 2000u);
    for (const QLine& l : lines.feed) {
        EXPECT_TRUE(QRect(-5, -5, 211, 211).contains(l.p1()));
        EXPECT_TRUE(QRect(-5, -5, 211, 211).contains(l.p2()));
    }
}

} // namespace
