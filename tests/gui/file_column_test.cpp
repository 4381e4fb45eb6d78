/*
 * Tests the main window's file column: the header layout and accessible names, how rows draw and
 * name themselves, browsing by click and tap, the filter typed on the on-screen keyboard, the
 * gestures that open a file, kinetic panning, and the folder shown on first start. Each test calls
 * the fixture's open, fills the temporary root, then calls list_root before checking shown_names.
 * The expected lists always put "Up Level.." first, then folders, then files in name order.
 */
#include "app/keyboard_model.h"
#include "base/program_document.h"
#include "gui/file_list_delegate.h"
#include "gui/shortcut_chooser.h"
#include "gui/file_column_support.h"
#include "gui/top_bar.h"

#include <QAccessible>
#include <QComboBox>
#include <QTemporaryDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QScroller>
#include <QToolButton>

namespace {

using FileColumnTest = FilesWindow;

TEST_F(FileColumnTest, HeaderHoldsTheShortcutSlotTheClearButtonAndTheFilter)
{
    open();
    FileColumn& c = column();
    struct Case {
        QWidget* control;
        QRect design;
        const char* accessible;
        bool visible;
    } const cases[] = {
        {c.shortcut_slot(), QRect(8, 5, 233, 48), "", true},
        {c.clear_filter_button(), QRect(4, 62, 44, 48), "Clear Filter", true},
        {c.filter_edit(), QRect(52, 62, 116, 48), "Filter", true},
        {c.filter_button(), QRect(172, 62, 72, 48), "Apply Filter", false}, // the list follows each key
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.control->objectName().toStdString());
        EXPECT_EQ(k.control->parentWidget(), c.top_row());
        EXPECT_EQ(k.control->geometry(), k.design);
        EXPECT_EQ(k.control->accessibleName(), str(k.accessible));
        // isVisibleTo(&c) judges visibility relative to the column, so the check does not depend
        // on the window itself being shown.
        EXPECT_EQ(k.control->isVisibleTo(&c), k.visible);
    }
    EXPECT_EQ(c.top_row()->height(), FileColumn::kTopRowHeight);
    EXPECT_EQ(c.filter_edit()->placeholderText(), str("Filter"));
    EXPECT_NE(c.shortcut_slot()->layout(), nullptr) << "the shortcut part adds its chooser to the slot's layout";
    EXPECT_EQ(c.width(), FileColumn::kWidth);
}

TEST_F(FileColumnTest, RowsShowPictureNameAndDetailAndNameThemselvesToAssistiveTechnology)
{
    open();
    make_folder("JOBS");
    // The file is 1234 bytes, and its detail text is expected to begin with that size in
    // parentheses.
    make_file("O1234.nc", QByteArray(1234, 'x'));
    list_root();
    ASSERT_EQ(shown_names(), QStringList({str("Up Level.."), str("JOBS"), str("O1234.nc")}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list().visualRect(column().model()->index(row)).height(), FileListDelegate::kRowHeight);
    const QModelIndex file = column().model()->index(2);
    // The model's detail role passes on the browser item's detail unchanged; row 2 is O1234.nc in
    // both.
    EXPECT_EQ(file.data(FileListModel::DetailRole).toString(), ctx().browser.items()[2].detail);
    EXPECT_TRUE(file.data(FileListModel::DetailRole).toString().startsWith(str("(1234) ")));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list());
    ASSERT_NE(view, nullptr);
    QStringList spoken;
    // Only ListItem children are collected, because the view's accessible children can include
    // other kinds of element.
    for (int i = 0; i < view->childCount(); ++i)
        if (QAccessibleInterface* item = view->child(i))
            if (item->role() == QAccessible::ListItem)
                spoken << item->text(QAccessible::Name);
    EXPECT_EQ(spoken, shown_names());

    // The picture is drawn: a folder row and a file row differ on the left.
    const QImage shot = list().viewport()->grab().toImage();
    const QRect folder_row = list().visualRect(column().model()->index(1));
    const QRect file_row = list().visualRect(column().model()->index(2));
    int differing = 0;
    // Compares the strip left of kNameLeft across the whole row height; more than 100 differing
    // pixels shows that folder and file rows draw different pictures there.
    for (int y = 0; y < FileListDelegate::kRowHeight; ++y)
        for (int x = 0; x < FileListDelegate::kNameLeft; ++x)
            differing += shot.pixel(folder_row.left() + x, folder_row.top() + y)
                         != shot.pixel(file_row.left() + x, file_row.top() + y);
    EXPECT_GT(differing, 100);
}

TEST_F(FileColumnTest, ClicksAndTapsBrowseDownAndUp)
{
    open();
    make_folder("NC/PROGS/DEEP");
    make_file("NC/PROGS/a.nc");
    list_root();

    click("NC");
    EXPECT_EQ(ctx().current_folder, root + str("NC/"));
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("PROGS")}));
    // The window title is "Velmora " followed by the current folder.
    EXPECT_EQ(window().windowTitle(), str("Velmora ") + root + str("NC/"));

    tap("PROGS");
    EXPECT_EQ(ctx().current_folder, root + str("NC/PROGS/"));
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("DEEP"), str("a.nc")}));

    tap("Up Level..");
    EXPECT_EQ(ctx().current_folder, root + str("NC/"));
    click("Up Level..");
    EXPECT_EQ(ctx().current_folder, root);

    // A double click on a folder enters it once: the second click does not land on a
    // row of the folder the first click opened.
    click("NC");
    double_click("PROGS");
    EXPECT_EQ(ctx().current_folder, root + str("NC/PROGS/"));
}

TEST_F(FileColumnTest, TheFilterIsTypedOnTheKeyboardAndTheListFollowsEachKey)
{
    open();
    make_folder("X12");
    make_folder("X99");
    for (const char* name : {"O12.nc", "O13.nc", "A12.txt", "B120.nc"})
        make_file(name);
    list_root();

    QLineEdit* filter = column().filter_edit();
    QTest::mouseClick(filter, Qt::LeftButton);
    ASSERT_TRUE(keyboard().view()->isVisible());
    EXPECT_EQ(keyboard().model().target(), keyboard_target::filter);

    press_key("&123");
    // With the filter "1", every name containing a 1 stays: X12, A12.txt, B120.nc, O12.nc and
    // O13.nc. Only X99 drops, and "Up Level.." always remains.
    press_key("1");
    EXPECT_EQ(shown_names(),
              QStringList({str("Up Level.."), str("X12"), str("A12.txt"), str("B120.nc"), str("O12.nc"), str("O13.nc")}));
    press_key("2");
    EXPECT_EQ(filter->text(), str("12"));
    // With "12", O13.nc drops as well.
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("X12"), str("A12.txt"), str("B120.nc"), str("O12.nc")}));

    // "Filter Files" keeps only the default extension; an extension typed wins.
    ctx().panel.filter_files = true;
    // Backspace followed by "2" re-applies the filter "12" now that filter_files is on. A12.txt
    // drops for not ending in .nc, while folders stay.
    press_key("<bs");
    press_key("2");
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("X12"), str("B120.nc"), str("O12.nc")}));

    // Browsing keeps the filter.
    click("X12");
    EXPECT_EQ(ctx().current_folder, root + str("X12/"));
    // The filter is still "12" when the test returns to root.
    click("Up Level..");

    QTest::mouseClick(column().clear_filter_button(), Qt::LeftButton);
    EXPECT_TRUE(filter->text().isEmpty());
    // After clearing, filter_files is still on, so X99 and O13.nc return but A12.txt stays hidden.
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("X12"), str("X99"), str("B120.nc"), str("O12.nc"),
                                          str("O13.nc")}));
}

TEST_F(FileColumnTest, ADoubleClickADoubleTapOrASwipeOpensTheFile)
{
    struct Case {
        const char* how;
        // A pointer to a FilesWindow member, so each case runs a different gesture on the same
        // file.
        void (FilesWindow::*open_file)(const char*);
    } const cases[] = {
        {"double click", &FilesWindow::double_click},
        {"double tap", &FilesWindow::double_tap},
        {"swipe to the right", &FilesWindow::swipe_right},
        {"mouse dragged to the right", &FilesWindow::mouse_swipe_right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case opens a fresh window; the reset at the end of the loop closes it. The
        // temporary tree survives between cases, and make_file rewrites A.nc and B.nc each time.
        open();
        make_file("A.nc", "%\r\nO1 (A)\r\n%\r\n");
        make_file("B.nc", "%\r\nO2 (B)\r\nG0 X0\r\n%\r\n");
        list_root();
        click("A.nc"); // the swipe must not open the file clicked before
        (this->*c.open_file)("B.nc");
        EXPECT_EQ(ctx().document.line_text(2), str("O2 (B)"));
        EXPECT_EQ(ctx().document.file_path(), root + str("B.nc"));
        EXPECT_EQ(window().top_bar()->file_name(), str("B.nc"));
        EXPECT_FALSE(ctx().document.modified());
        EXPECT_TRUE(list().selectionModel()->isRowSelected(row_of("B.nc"), QModelIndex()));
        shown.reset();
    }
}

TEST_F(FileColumnTest, ASingleClickOnAFileLoadsNothing)
{
    open();
    make_file("A.nc");
    list_root();
    click("A.nc");
    tap("A.nc");
    // Neither the click nor the tap loads anything: the document has no lines and no path.
    EXPECT_EQ(ctx().document.line_count(), 0);
    EXPECT_TRUE(ctx().document.file_path().isEmpty());
}

TEST_F(FileColumnTest, AFingerPansTheListKineticallyAndTapsStillChoose)
{
    open();
    for (int i = 0; i < 120; ++i)
        make_file(QStringLiteral("P%1.nc").arg(i, 3, 10, QChar(u'0')).toUtf8().constData());
    list_root();
    QWidget* vp = list().viewport();
    QScrollBar* bar = list().verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // The finger drags 320 px upward, from y 400 to 80, in 20 px steps with 10 ms pauses.
    QTest::touchEvent(vp, finger()).press(0, QPoint(120, 400), vp);
    for (int y = 380; y >= 80; y -= 20) {
        QTest::qWait(10);
        QTest::touchEvent(vp, finger()).move(0, QPoint(120, y), vp);
    }
    QTest::touchEvent(vp, finger()).release(0, QPoint(120, 80), vp);
    ASSERT_TRUE(settle_until([&] { return bar->value() >= 250; }, 3000)) << bar->value();
    const int at_release = bar->value();
    settle_for(300);
    EXPECT_GE(bar->value(), at_release) << "the list goes on after the finger has left";
    // Stopping the scroller keeps the list still, so the tap below lands on the row it aims at.
    QScroller::scroller(vp)->stop();
    EXPECT_TRUE(ctx().current_folder == root) << "a pan enters nothing";
    // -1 means no row has been clicked.
    EXPECT_EQ(ctx().browser.last_clicked_index(), -1) << "a pan clicks nothing";

    // P100.nc lies far below the view; row_point scrolls it into view before the tap.
    tap("P100.nc");
    EXPECT_EQ(ctx().browser.last_clicked_item()->text, str("P100.nc"));
}

TEST_F(FileColumnTest, FirstStartOpensTheHomeFolderAndTheEmptyShortcutChooserSaysWhatItIs)
{
    // A fresh start: no settings file, so no default folder and no shortcuts.
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    // HOME is redirected only while the window opens and is restored right after, so the window
    // reads a settings-free home.
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QDir().mkpath(home.path() + str("/programs")));
    open();
    qputenv("HOME", old_home);
    // The first folder shown is the redirected home, with a trailing slash.
    EXPECT_EQ(ctx().current_folder, home.path() + u'/');
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("programs")}));
    EXPECT_EQ(window().windowTitle(), str("Velmora ") + home.path() + u'/');

    QComboBox* shortcuts = window().shortcut_chooser()->dropdown();
    EXPECT_EQ(shortcuts->currentIndex(), -1);
    EXPECT_EQ(shortcuts->placeholderText(), str("Shortcuts"));
    EXPECT_FALSE(shortcuts->accessibleName().isEmpty());

    // A folder named by no shortcut shows the drop-down's name again, never an empty entry.
    ctx().browser.go_to_folder(home.path() + str("/programs/"));
    // No shortcuts exist, so the drop-down has no entries and no current index.
    EXPECT_EQ(shortcuts->count(), 0);
    EXPECT_EQ(shortcuts->currentIndex(), -1);
}

} // namespace
