/*
 * These tests drive the main window's backplot through the Plot button, taps, pinches, drags and
 * the panel's buttons, then read the result from the model, the document, the labels and the
 * grabbed canvas pixels. open() builds a window of a given screen size and baud, loads a program,
 * turns the plot on and waits until the build and its last refresh are done. Coordinates in
 * millimetres go through the model's camera to canvas pixels, and drawn_near looks for an exact
 * colour around such a pixel. The tests cover picking a block by tap, zooming and panning,
 * colouring during a send, Restart Here, the Select Start bar and layout at three screen sizes.
 */
#include "app/backplot_model.h"
#include "app/backplot_painter.h"
#include "base/program_document.h"
#include "gui/backplot_area.h"
#include "gui/backplot_panel.h"
#include "gui/box_answerer.h"
#include "gui/button_bar.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/program_view.h"
#include "gui/progress_strip.h"
#include "gui/top_bar.h"
#include "gui/touch_menu.h"
#include "gui/touch_screen.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A pocket: a rapid to the corner, four feed sides, a rapid up.
const char* const kPocket = "G90 G21\nG0 X0 Y0 Z5\nG1 Z-1 F100\nX40\nY20\nX0\nY0\nG0 Z5\nM30\n";

// Touches go to the window, at the canvas's points, as the touch screen delivers them.
struct Backplot : ::testing::Test {
    void open(QSize size = QSize(1280, 800), int baud = 0, const QString& program = str(kPocket))
    {
        // touch_screen() is called before the window is built; the same device is later handed to
        // every QTest::touchEvent call.
        touch_screen();
        shown = std::make_unique<ShownWindow>(size, baud);
        ctx().document.set_text(program);
        QTest::mouseClick(window().top_bar()->plot_button(), Qt::LeftButton);
        // Checks are valid only once the plot is shown and the model has stopped building.
        ASSERT_TRUE(settle_until([&] { return area()->plot_shown() && !model().building(); }));
        // The build's last redraw can come up to one refresh period later; 30 ms gives a margin.
        settle_for(BackplotModel::kRefreshMs + 30); // the last redraw of the build
    }
    // The window is destroyed here, before the fixture's other members.
    void TearDown() override { shown.reset(); }

    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    BackplotArea* area() { return window().backplot_area(); }
    BackplotModel& model() { return *area()->model(); }
    BackplotCanvas* canvas() { return area()->panel()->canvas(); }
    // to_screen gives canvas coordinates as QPointF; toPoint rounds them to a pixel.
    QPoint on_screen(double x, double y, double z) { return model().camera().to_screen(x, y, z).toPoint(); }
    // Whether a colour is drawn within a few pixels of a point of the canvas.
    bool drawn_near(QPoint at, const QColor& colour, int reach = 3)
    {
        // Each call grabs the canvas anew, so the result reflects the latest paint. With the
        // default reach of 3 it checks a 7 by 7 square, 49 pixels, comparing RGB only.
        const QImage image = canvas()->grab().toImage();
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (image.rect().contains(p) && image.pixelColor(p).rgb() == colour.rgb())
                    return true;
            }
        return false;
    }
    // Default colours, matching the painter's defaults, which the pixel checks compare against.
    const BackplotPainter::Colours colours{};

    std::unique_ptr<ShownWindow> shown;
};

TEST_F(Backplot, PlotShowsThePathBesideTheEditorAndTheCaretsBlockBold)
{
    open();
    EXPECT_TRUE(window().top_bar()->plot_button()->isChecked());
    EXPECT_EQ(window().top_bar()->plot_button()->accessibleName(), str("Plot"));
    EXPECT_TRUE(area()->beside());
    // The panel starts at or right of the editor's right edge, so the two sit side by side without
    // overlap.
    EXPECT_GT(area()->panel()->x(), window().editor()->x() + window().editor()->width() - 1);
    // The four sides in the feed colour, the rapid down to the corner dashed (front view).
    EXPECT_TRUE(drawn_near(on_screen(20, 0, -1), colours.feed));
    EXPECT_TRUE(drawn_near(on_screen(40, 10, -1), colours.feed));
    EXPECT_EQ(area()->panel()->extents_label()->text(),
              str("X 0.000 to 40.000   Y 0.000 to 20.000   Z -1.000 to 5.000 mm"));
    // The feeds cover 6 mm down plus 120 mm of sides at F100, about 1.26 minutes, so the time
    // starts with "0:01:".
    EXPECT_TRUE(area()->panel()->run_time_label()->text().startsWith(str("Run time 0:01:")));

    // The caret's block is drawn bold in white, the tool marked where it ends.
    window().editor()->editor().go_to_line(5);
    settle_for(20);
    EXPECT_TRUE(drawn_near(on_screen(40, 10, -1), colours.caret));
    EXPECT_FALSE(drawn_near(on_screen(20, 0, -1), colours.caret));
    // The tool mark sits 7 pixels right of the block's end (40,20); the reach of 2 keeps a
    // neighbouring side's line out of the search.
    EXPECT_TRUE(drawn_near(on_screen(40, 20, -1) + QPoint(7, 0), colours.tool, 2));

    // The view buttons: Front looks at X and Z.
    QTest::mouseClick(area()->panel()->view_button(PlotView::Front), Qt::LeftButton);
    EXPECT_EQ(model().view(), PlotView::Front);
    EXPECT_TRUE(area()->panel()->view_button(PlotView::Front)->isChecked());
    settle_for(20);
    // on_screen reads the current camera, so after the view change it projects through the front
    // view.
    EXPECT_TRUE(drawn_near(on_screen(20, 0, -1), colours.feed));

    // Plot again hides it; the editor has the room.
    QTest::mouseClick(window().top_bar()->plot_button(), Qt::LeftButton);
    EXPECT_FALSE(area()->plot_shown());
}

TEST_F(Backplot, ATapOnThePathPutsTheEditorOnItsBlock)
{
    open();
    struct Case {
        const char* how;
        QPointF x_y;
        int line;
    } const cases[] = {{"touch", {20, 20}, 6}, {"mouse", {40, 10}, 5}, {"touch", {0, 10}, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Six pixels below the line, a tap still picks that line.
        const QPoint at = on_screen(c.x_y.x(), c.x_y.y(), -1) + QPoint(0, 6); // a fingertip beside it
        if (std::string(c.how) == "touch") {
            QTest::touchEvent(&window(), touch_screen()).press(0, at, canvas());
            QTest::touchEvent(&window(), touch_screen()).release(0, at, canvas());
        } else {
            QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, at);
        }
        EXPECT_EQ(ctx().document.caret_line(), c.line);
        // The transfer's current line follows the tapped block too.
        EXPECT_EQ(ctx().transfer.current_line, c.line) << "as a tap in the editor does";
    }
    // A tap beside the path leaves the caret alone.
    const QPoint nowhere = on_screen(20, 10, -1);
    QTest::touchEvent(&window(), touch_screen()).press(0, nowhere, canvas());
    QTest::touchEvent(&window(), touch_screen()).release(0, nowhere, canvas());
    EXPECT_EQ(ctx().document.caret_line(), 7);
}

TEST_F(Backplot, FingersPinchToZoomAndDragToPan)
{
    open();
    const double before = model().camera().scale();
    const QPoint mid(canvas()->width() / 2, canvas()->height() / 2);
    QTest::touchEvent(&window(), touch_screen()).press(0, mid - QPoint(40, 0), canvas()).press(1, mid + QPoint(40, 0), canvas());
    // The fingers go from 80 to 160 pixels apart, so the scale should double.
    QTest::touchEvent(&window(), touch_screen()).move(0, mid - QPoint(80, 0), canvas()).move(1, mid + QPoint(80, 0), canvas());
    QTest::touchEvent(&window(), touch_screen()).release(0, mid - QPoint(80, 0), canvas()).release(1, mid + QPoint(80, 0), canvas());
    EXPECT_NEAR(model().camera().scale(), before * 2, before * 0.01) << "fingers twice as far apart";
    EXPECT_EQ(ctx().document.caret_line(), 1) << "a pinch is no tap";

    // The drag moves the finger by (60,20) in two steps; the origin's screen point should shift by
    // the same amount.
    const QPointF corner = model().camera().to_screen(0, 0, 0);
    QTest::touchEvent(&window(), touch_screen()).press(0, mid, canvas());
    QTest::touchEvent(&window(), touch_screen()).move(0, mid + QPoint(30, 0), canvas());
    QTest::touchEvent(&window(), touch_screen()).move(0, mid + QPoint(60, 20), canvas());
    QTest::touchEvent(&window(), touch_screen()).release(0, mid + QPoint(60, 20), canvas());
    const QPointF moved = model().camera().to_screen(0, 0, 0) - corner;
    EXPECT_NEAR(moved.x(), 60, 1);
    EXPECT_NEAR(moved.y(), 20, 1);

    // Zoom in, zoom out and fit on their buttons.
    QTest::mouseClick(area()->panel()->zoom_in_button(), Qt::LeftButton);
    // Zoom in multiplies by kZoomStep and zoom out divides it back; fit returns to the build's
    // first scale.
    EXPECT_NEAR(model().camera().scale(), before * 2 * BackplotModel::kZoomStep, before * 0.01);
    QTest::mouseClick(area()->panel()->zoom_out_button(), Qt::LeftButton);
    EXPECT_NEAR(model().camera().scale(), before * 2, before * 0.01);
    QTest::mouseClick(area()->panel()->fit_button(), Qt::LeftButton);
    EXPECT_NEAR(model().camera().scale(), before, before * 0.001);
}

TEST_F(Backplot, TheSentPartIsColouredDuringASendAndStaysWhereResetStoppedIt)
{
    // Three header lines plus 200 zigzag moves between X0 and X100 give the 203 lines named on the
    // strip.
    QString program = str("G90 G21\nG0 X0 Y0 Z0\nG1 F500\n");
    for (int n = 1; n <= 200; ++n)
        program += QStringLiteral("X%1 Y%2\n").arg(n % 2 == 0 ? 0 : 100).arg(n * 0.5);
    // The send needs a baud rate; 38400 here.
    open(QSize(1280, 800), 38400, program);
    // The send starts without waiting for a signal.
    ctx().panel.wait_for_signal = false;
    bool sent_seen = false, unsent_seen = false;
    int line_at_reset = 0;
    // Part-way through, once the plot shows some of the program sent (a fixed time
    // would find a loaded machine's send not yet begun).
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The canvas is checked only once 20 lines have been sent, so both sent and unsent feeds
        // are on screen.
        if (model().sent_line() < 20)
            return;
        look.stop();
        const QImage image = canvas()->grab().toImage();
        // Every second row is scanned in full to find both colours.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                sent_seen |= c == colours.sent_feed.rgb();
                unsent_seen |= c == colours.feed.rgb();
            }
        // The current line is taken just before Reset, as the line the send stopped at.
        line_at_reset = ctx().transfer.current_line;
        QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    });
    look.start();
    ASSERT_TRUE(tap_and_await_end(ctx(), window().button_bar()->send()));
    EXPECT_TRUE(sent_seen);
    EXPECT_TRUE(unsent_seen);
    // Above 3 means the send got past the header lines.
    ASSERT_GT(line_at_reset, 3);
    // Reset keeps the last line sent: in the editor, on the strip and in the plot.
    EXPECT_EQ(ctx().document.caret_line(), line_at_reset);
    EXPECT_EQ(window().progress_strip()->text(), QStringLiteral("Stopped at line %1 of 203").arg(line_at_reset));
    // The sent part is drawn at most once a refresh period, so the test waits that long before
    // reading the model.
    settle_for(BackplotModel::kRefreshMs + 30);
    EXPECT_EQ(model().sent_line(), line_at_reset);
    EXPECT_EQ(model().caret_line(), line_at_reset);
}

TEST_F(Backplot, RestartHereTakesTheStartPartIntoTheEditorToCheckBeforeSending)
{
    // No plot is opened here; Restart Here comes from the editor's touch menu.
    shown = std::make_unique<ShownWindow>();
    const QString original = str("O1234\nG90 G21 G17 G54\nT5 M6\nS1200 M3\nG0 X0 Y0\nG43 H5 Z5 M8\nG1 Z-1 F150\nX40\nY20\nM30");
    ctx().document.set_text(original);
    ctx().document.set_file_path(shown->data_path("O1234.nc"));
    ctx().document.set_caret(9, 0); // Y20
    QAbstractButton* entry = window().editor()->touch_menu()->entry(str("Restart Here"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->accessibleName(), str("Restart Here"));

    // Unsaved changes are asked about first; Cancel keeps everything.
    ctx().document.set_modified(true);
    {
        // The answerer lives until the click returns, so the box is answered while the click is
        // still running.
        BoxAnswerer answerer(QMessageBox::Cancel);
        QTest::mouseClick(entry, Qt::LeftButton);
        EXPECT_TRUE(answerer.seen);
    }
    // The document stores lines with CRLF endings, so the expected text converts the newlines.
    EXPECT_EQ(ctx().document.text(), QString(original).replace(u'\n', str("\r\n")));
    EXPECT_EQ(ctx().document.file_path(), shown->data_path("O1234.nc"));

    ctx().document.set_modified(false);
    // An unmodified document brings no box.
    QTest::mouseClick(entry, Qt::LeftButton);
    // The start part on top, selected, then the program from the block on.
    const ProgramDocument& doc = ctx().document;
    ASSERT_TRUE(doc.has_selection());
    EXPECT_EQ(doc.selection_start_line(), 1);
    // The selection covers the start part, and only Y20 and M30 follow it, so the line count is
    // start plus 2.
    const int start = doc.selection_end_line();
    ASSERT_GT(start, 2);
    EXPECT_EQ(doc.line_count(), start + 2);
    EXPECT_EQ(doc.line_text(start + 1), str("Y20"));
    EXPECT_EQ(doc.line_text(start + 2), str("M30"));
    QStringList part;
    for (int n = 1; n <= start; ++n)
        part << doc.line_text(n);
    const QString joined = part.join(u' ');
    for (const char* word : {"G21", "G54", "T5", "S1200", "M3", "G43 H5", "F150"})
        EXPECT_TRUE(joined.contains(str(word))) << word << " in " << joined.toStdString();
    // A new program: unsaved, without the file's name, so no Save can put it over the
    // program it came from.
    EXPECT_TRUE(ctx().document.file_path().isEmpty());
    EXPECT_TRUE(ctx().document.modified());
    EXPECT_TRUE(window().top_bar()->note()->text().startsWith(str("Restart from line 9")));
    // The start part can be edited like any text, then sent as it stands.
    window().editor()->editor().go_to_line(1);
    EXPECT_FALSE(doc.read_only());
}

TEST_F(Backplot, WithSelectStartATapOnALineOffersRestartHere)
{
    shown = std::make_unique<ShownWindow>();
    ctx().document.set_text(str("G90 G21 G54\nT2 M6\nS900 M3\nG0 X5 Y5\nG0 Z2\nG1 Z-3 F80\nX50\nM30"));
    ctx().panel.select_start = true;
    ProgramView* editor = window().editor();
    const QPoint line7 = editor->character_rect(TextPos{7, 1}).center();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, line7);
    ASSERT_EQ(ctx().document.caret_line(), 7);
    QWidget* bar = area()->start_bar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->findChild<QLabel*>()->text() == str("Send starts at line 7"));
    // 44 pixels is the smallest glove-sized touch target these tests allow.
    EXPECT_GE(area()->start_bar_restart()->height(), 44);

    QTest::mouseClick(area()->start_bar_restart(), Qt::LeftButton);
    const int start = ctx().document.selection_end_line();
    ASSERT_GT(start, 1);
    EXPECT_EQ(ctx().document.line_text(start + 1), str("X50"));
    EXPECT_FALSE(bar->isVisible()) << "the caret is on line 1 of the restart program";

    // Without Select Start the bar stays away.
    ctx().panel.select_start = false;
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, editor->character_rect(TextPos{5, 1}).center());
    EXPECT_FALSE(bar->isVisible());
}

// The plot open at the three screens: beside the editor when there is room, below it
// otherwise; every control inside the window, glove-sized and named; the keyboard for
// the editor on a small screen takes the plot's place until it goes.
TEST_F(Backplot, TheOpenPlotFitsAtTheThreeScreenSizes)
{
    struct Case {
        QSize size;
        bool beside;
    } const cases[] = {{{800, 480}, false}, {{1280, 800}, true}, {{1920, 1080}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        // Each case opens a new window, and the last line of the loop destroys it.
        open(c.size);
        EXPECT_EQ(area()->beside(), c.beside);
        QWidget* panel = area()->panel();
        const QRect inside = window().rect();
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            // Hidden widgets are skipped, since neither their place nor their size matters.
            if (!w->isVisibleTo(&window()))
                continue;
            // The widget's rectangle in window coordinates, checked against the window's own
            // rectangle.
            const QRect at(w->mapTo(&window(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(inside.contains(at)) << w->objectName().toStdString();
            // Each visible button needs at least 44 by 44 pixels and an accessible name.
            if (qobject_cast<QAbstractButton*>(w)) {
                EXPECT_GE(w->width(), 44) << w->objectName().toStdString();
                EXPECT_GE(w->height(), 44) << w->objectName().toStdString();
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
        const QRect editor(window().editor()->mapTo(&window(), QPoint(0, 0)), window().editor()->size());
        const QRect plot(panel->mapTo(&window(), QPoint(0, 0)), panel->size());
        EXPECT_FALSE(editor.intersects(plot));
        EXPECT_GE(canvas()->height(), 100);
        EXPECT_GE(editor.height(), 90) << "the editor keeps a few lines";
        for (QLabel* label : {area()->panel()->extents_label(), area()->panel()->run_time_label()})
            EXPECT_GE(label->contentsRect().height(), label->heightForWidth(label->width()) - 1);
        // When an environment variable names a folder, each size's window is saved there as
        // plot_WxH.png.
        if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR"))
            window().grab().save(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR")
                                 + QStringLiteral("/plot_%1x%2.png").arg(c.size.width()).arg(c.size.height()));

        // Editing brings up the keyboard; when the plot sits below the editor, the keyboard takes
        // its room.
        window().top_bar()->edit_button()->click();
        settle_for(20);
        EXPECT_EQ(area()->plot_shown(), c.beside) << "below the editor the keyboard takes the room";
        // Once the keyboard goes, the plot comes back at every size.
        window().keyboard_dock().hide_keyboard();
        settle_for(20);
        EXPECT_TRUE(area()->plot_shown());
        shown.reset();
    }
}

} // namespace
