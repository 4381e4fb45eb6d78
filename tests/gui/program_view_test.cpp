/*
 * Exercises the program editor widget on its own against a ProgramDocument. The tests cover key
 * and mouse editing, clipboard and undo, selection drawing, the read-only lock, touch panning and
 * taps, the touch menu and the accessible text interface. Each test calls open() to fill the
 * document with numbered G-code lines and show a focused view. It then drives the view with QTest
 * events and reads the results back from the document's lines and the editor's caret and
 * selection. A TextPos holds a line and a column, with lines counted from 1 and columns from 0 in
 * these tests, and character_rect turns one into viewport pixels for clicks and taps.
 */
#include "base/program_document.h"
#include "gui/program_view.h"
#include "gui/touch_screen.h"
#include "gui/touch_menu.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The editor on its own, shown, with a program of `lines` numbered lines.
struct EditorFixture : ::testing::Test {
    void open(int lines = 40, QSize size = QSize(600, 400))
    {
        QString text;
        for (int n = 1; n <= lines; ++n)
            text += QStringLiteral("N%1 G01 X%2.5 Y-3\n").arg(n * 10).arg(n);
        doc.set_text(text);
        view = std::make_unique<ProgramView>(doc);
        view->resize(size);
        view->show();
        // Activating and focusing the view before settling lets the key clicks reach it.
        view->activateWindow();
        view->setFocus();
        settle_for(30);
    }
    // Destroys the view before the fixture's document, which the view was built on.
    void TearDown() override { view.reset(); }

    // The centre of a character's cell in viewport coordinates, the point that clicks and taps aim
    // at.
    QPoint centre_of(TextPos pos) const { return view->character_rect(pos).center(); }
    QString line(int n) const { return doc.line_text(n); }

    ProgramDocument doc;
    std::unique_ptr<ProgramView> view;
};

TEST_F(EditorFixture, TypingGoesInAtTheCaretInUpperCase)
{
    open();
    // Aiming 3 pixels left of the centre of column 4, the G of G01, must still place the caret
    // before that character.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre_of({2, 4}) - QPoint(3, 0));
    EXPECT_EQ(view->editor().caret(), (TextPos{2, 4}));
    // Lower-case m8 comes out as M8, and the caret ends at column 7 after the three inserted
    // characters.
    QTest::keyClicks(view.get(), QStringLiteral("m8 "));
    EXPECT_EQ(line(2), QStringLiteral("N20 M8 G01 X2.5 Y-3"));
    // The caret is drawn at its real column, 3 pixels wide.
    const QRect caret = view->caret_rect();
    EXPECT_EQ(caret.width(), 3);
    // The 3-pixel caret is centred on the left edge of column 7, the G that now follows M8 and a
    // space.
    EXPECT_EQ(caret.center().x(), view->character_rect({2, 7}).left());

    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(line(2), QStringLiteral("N20 M8 "));
    EXPECT_EQ(line(3), QStringLiteral("G01 X2.5 Y-3"));
    // The first Backspace joins the two lines again, and the second deletes the space after M8.
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_EQ(line(2), QStringLiteral("N20 M8G01 X2.5 Y-3"));
}

TEST_F(EditorFixture, KeysSelectCopyCutPasteAndUndo)
{
    open();
    view->editor().set_caret({1, 4});
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->editor().selected_text(), QStringLiteral("G01 X1.5 Y-3"));
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("G01 X1.5 Y-3"));

    QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(line(1), QStringLiteral("N10 "));
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Home);
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line(2), QStringLiteral("G01 X1.5 Y-3N20 G01 X2.5 Y-3"));

    // Two undo steps take back first the paste and then the cut.
    EXPECT_TRUE(view->editor().can_undo());
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(line(2), QStringLiteral("N20 G01 X2.5 Y-3"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(line(1), QStringLiteral("N10 G01 X1.5 Y-3"));
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(line(1), QStringLiteral("N10 "));

    // Ctrl+End goes to the end of the program and scrolls it into sight.
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    // 40 is the last numbered line of the default program.
    EXPECT_EQ(view->editor().caret().line, 40);
    // The first visible line is 1 until the view scrolls.
    EXPECT_GT(view->first_visible_line(), 1);
}

TEST_F(EditorFixture, SelectionStaysVisibleWithoutFocus)
{
    open();
    view->editor().select({{3, 0}, {3, 3}});
    view->clearFocus();
    settle_for(10);
    const QImage image = view->viewport()->grab().toImage();
    const QRect band = view->character_rect({3, 1});
    // The expected colour is the Active highlight, so an unfocused view must still paint its
    // selection in that colour.
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(image.pixelColor(band.left() + 1, band.bottom() - 1), highlight);
}

TEST_F(EditorFixture, NothingChangesWhileLocked)
{
    open();
    view->editor().set_caret({1, 0});
    doc.set_read_only(true);
    QTest::keyClicks(view.get(), QStringLiteral("X"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre_of({5, 3}));
    EXPECT_EQ(line(1), QStringLiteral("N10 G01 X1.5 Y-3"));
    EXPECT_EQ(view->editor().caret(), (TextPos{1, 0}));
}

// A finger on a touch screen.
struct TouchFixture : EditorFixture {
    // Sets the pointing device for the QTest touch events before each test body calls open().
    void SetUp() override { device = touch_screen(); }
    QPointingDevice* device = nullptr;
};

TEST_F(TouchFixture, APanScrollsAndATapPlacesTheCaret)
{
    // 400 lines give enough height to scroll by at least 200 scroll-bar units.
    open(400);
    QWidget* vp = view->viewport();
    const int before = view->verticalScrollBar()->value();
    QTest::touchEvent(vp, device).press(0, QPoint(200, 300), vp);
    // The finger moves up 240 pixels in 20-pixel steps 10 ms apart, so the view reads it as a drag
    // and scrolls down.
    for (int y = 280; y >= 60; y -= 20) {
        QTest::qWait(10);
        QTest::touchEvent(vp, device).move(0, QPoint(200, y), vp);
    }
    QTest::touchEvent(vp, device).release(0, QPoint(200, 60), vp);
    // The scroll lands through the event loop, so the check polls it for up to 3 seconds.
    ASSERT_TRUE(settle_until([&] { return view->verticalScrollBar()->value() >= before + 200; }, 3000));
    EXPECT_EQ(view->editor().caret(), (TextPos{1, 0})) << "a pan moves no caret";
    // Kinetic: the view goes on moving after the finger has left.
    const int at_release = view->verticalScrollBar()->value();
    settle_for(300);
    EXPECT_GE(view->verticalScrollBar()->value(), at_release);
    // Stopping the kinetic motion keeps first_visible_line steady before the tap target is worked
    // out.
    QScroller::scroller(vp)->stop();
    settle_for(20);

    const int first = view->first_visible_line();
    // A target two lines below the top is inside the view wherever the scroll stopped.
    const TextPos target{first + 2, 5};
    QTest::touchEvent(vp, device).press(0, centre_of(target), vp);
    QTest::touchEvent(vp, device).release(0, centre_of(target), vp);
    EXPECT_EQ(view->editor().caret().line, target.line);
}

TEST_F(TouchFixture, ADoubleTapSelectsTheWord)
{
    open();
    QWidget* vp = view->viewport();
    const QPoint at = centre_of({2, 9}); // inside "X2.5"
    // Counts clicked signals to tell the first tap from the second.
    QSignalSpy clicks(view.get(), &ProgramView::clicked);
    for (int tap = 0; tap < 2; ++tap) {
        QTest::touchEvent(vp, device).press(0, at, vp);
        QTest::touchEvent(vp, device).release(0, at, vp);
        // 30 ms between the taps lets the second one follow soon after the first.
        QTest::qWait(30);
    }
    EXPECT_EQ(view->editor().selected_text(), QStringLiteral("X2.5"));
    EXPECT_EQ(clicks.count(), 1) << "the first tap is a click, the second selects";
}

TEST_F(TouchFixture, ALongTapOpensTheTouchMenu)
{
    open();
    QWidget* vp = view->viewport();
    view->editor().select({{1, 0}, {1, 3}});
    const QPoint at = centre_of({1, 1});
    QTest::touchEvent(vp, device).press(0, at, vp);
    TouchMenu* menu = view->touch_menu();
    // Only the press has been sent at this point, so the menu must appear while the finger is
    // still down.
    ASSERT_TRUE(settle_until([&] { return menu->isVisible(); }, 3000));
    QTest::touchEvent(vp, device).release(0, at, vp);
    for (const char* entry : {"Copy", "Cut", "Paste", "Select All"}) {
        QAbstractButton* b = menu->entry(str(entry));
        ASSERT_NE(b, nullptr) << entry;
        EXPECT_GE(b->height(), 44) << "sized for a finger";
    }
    EXPECT_EQ(view->editor().selected_text(), QStringLiteral("N10")) << "the long tap kept the selection";
    menu->entry(str("Copy"))->click();
    // Choosing an entry closes the menu before the clipboard is checked.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("N10"));
}

// Panel PCs that hand a finger on as a mouse: the held button and the right button
// open the same menu as a long tap, and keep the selection for Copy.
TEST_F(EditorFixture, AHeldMouseOrARightClickOpensTheTouchMenuAndKeepsTheSelection)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "held" : "right click");
        // Each pass reopens the fixture with fresh text, so the selection below starts from the
        // same program.
        open();
        QWidget* vp = view->viewport();
        view->editor().select({{2, 8}, {2, 12}});
        const QPoint at = centre_of({2, 9});
        TouchMenu* menu = view->touch_menu();
        // Through the window, which turns a right press into a context-menu request.
        QWindow* window = view->windowHandle();
        const QPoint in_window = vp->mapTo(view.get(), at);
        // The point is mapped from the viewport into the view, and the events are sent to its
        // QWindow, so Qt delivers them as it would from a real pointer.
        QTest::mousePress(window, button, Qt::NoModifier, in_window);
        // The button is only pressed here; the menu must show before the release, as it does for a
        // long tap.
        ASSERT_TRUE(settle_until([&] { return menu->isVisible(); }, 3000));
        QTest::mouseRelease(window, button, Qt::NoModifier, in_window);
        EXPECT_EQ(view->editor().selected_text(), QStringLiteral("X2.5"));
        ASSERT_TRUE(menu->entry(str("Copy"))->isEnabled());
        menu->entry(str("Copy"))->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("X2.5"));
    }
    // A quick click on the selection still places the caret there.
    view->editor().select({{2, 8}, {2, 12}});
    const QRect ninth = view->character_rect({2, 9});
    // One pixel inside the left edge of column 9 places the caret before that column and drops the
    // selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(ninth.left() + 1, ninth.center().y()));
    EXPECT_FALSE(view->editor().selection().has_value());
    EXPECT_EQ(view->editor().caret(), (TextPos{2, 9}));
}

TEST_F(EditorFixture, AssistiveTechnologyReadsTheTextAndCaret)
{
    open(3);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = a->textInterface();
    ASSERT_NE(text, nullptr);
    // The document text may hold CRLF line ends; with them replaced, this is the LF-only text the
    // accessible character count must match.
    const QString all = doc.text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text->characterCount(), all.size());
    EXPECT_EQ(text->text(0, 8), QStringLiteral("N10 G01 "));
    view->editor().set_caret({2, 4});
    EXPECT_EQ(text->cursorPosition(), static_cast<int>(QStringLiteral("N10 G01 X1.5 Y-3\nN20 ").size()));
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
              QStringLiteral("N20 G01 X2.5 Y-3"));
    // Sets selection 0 to offsets 0 to 3, which the editor must show as N10.
    text->setSelection(0, 0, 3);
    EXPECT_EQ(view->editor().selected_text(), QStringLiteral("N10"));
}

} // namespace
