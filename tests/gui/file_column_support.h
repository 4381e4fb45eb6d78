/*
 * Fixture shared by the file column and file panel tests. It opens the main window over a
 * temporary folder, creates files and folders there, and drives the column's list view with
 * simulated clicks, touches, mouse drags and on-screen key presses. open must run before any other
 * helper, because window, ctx and column all reach through the ShownWindow it creates. Every
 * gesture looks up its row by the name the model shows and scrolls that row into view first, so
 * helpers take names rather than row numbers. finger hands out a single touch device that is kept
 * for the whole process.
 */
#pragma once
#include "files/program_files.h"
#include "gui/box_answerer.h"
#include "gui/touch_screen.h"
#include "gui/file_column.h"
#include "gui/file_list_model.h"
#include "gui/file_list_view.h"
#include "gui/file_panels.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointingDevice>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

// The window with a folder of programs listed in its file column, and the finger and
// mouse moves the column answers to.
struct FilesWindow : ::testing::Test {
    void open(QSize size = QSize(1280, 800), int baud = 0)
    {
        shown = std::make_unique<ShownWindow>(size, baud);
        // root ends in a slash, so names append directly and match the slash-terminated folders
        // that ctx().current_folder holds.
        root = tree.path() + QStringLiteral("/");
        // Sets ".nc" as the default extension, which the filter and the save panel use.
        ctx().panel.default_ext = str(".nc");
    }
    // Members are destroyed in reverse order, which would remove tree while the window still lists
    // it. Resetting here closes the window while its folder still exists.
    void TearDown() override { shown.reset(); }

    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    FileColumn& column() { return *window().file_column(); }
    FileListView& list() { return *column().list(); }
    KeyboardDock& keyboard() { return window().keyboard_dock(); }

    // The default content is a three-line program with CRLF line ends.
    void make_file(const char* name, const QByteArray& content = "%\r\nG0 X0\r\n%\r\n")
    {
        QFile f(root + str(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void make_folder(const char* name) { ASSERT_TRUE(QDir().mkpath(root + str(name))); }
    QByteArray read(const char* name) const
    {
        QFile f(root + str(name));
        // A file that is missing or cannot be read comes back empty, so a content check fails
        // normally instead of aborting the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void list_root() { ctx().browser.list_folder(root); }

    // The names the column shows, in order.
    QStringList shown_names() const
    {
        QStringList names;
        const FileListModel& m = *shown->window->file_column()->model();
        for (int r = 0; r < m.rowCount(); ++r)
            names << m.index(r).data().toString();
        return names;
    }
    // Returns -1 when the name is not shown.
    int row_of(const char* name) const { return static_cast<int>(shown_names().indexOf(str(name))); }
    // The middle of a row, scrolled into view first.
    QPoint row_point(const char* name)
    {
        const int row = row_of(name);
        // EXPECT rather than ASSERT, because this helper returns a value. A missing name records
        // the failure and continues with an invalid index.
        EXPECT_GE(row, 0) << name;
        const QModelIndex index = column().model()->index(row);
        list().scrollTo(index);
        return list().visualRect(index).center();
    }

    void click(const char* name, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, mods, row_point(name));
    }
    void double_click(const char* name)
    {
        const QPoint at = row_point(name);
        // A plain click at the same point comes before the double click, and the test that enters
        // a folder by double click checks that the pair enters it only once.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    void tap(const char* name) { tap_at(row_point(name)); }
    void tap_at(QPoint at)
    {
        QWidget* vp = list().viewport();
        QTest::touchEvent(vp, finger()).press(0, at, vp);
        QTest::touchEvent(vp, finger()).release(0, at, vp);
    }
    void double_tap(const char* name)
    {
        const QPoint at = row_point(name);
        tap_at(at);
        // The 30 ms pause makes the two taps arrive as two separate touch sequences.
        QTest::qWait(30);
        tap_at(at);
    }
    void long_tap(const char* name)
    {
        QWidget* vp = list().viewport();
        const QPoint at = row_point(name);
        QTest::touchEvent(vp, finger()).press(0, at, vp);
        // The finger is held 150 ms beyond TouchGesture::kLongTapMs, so the long tap is recognised
        // with a margin to spare.
        settle_for(static_cast<int>(TouchGesture::kLongTapMs) + 150);
        QTest::touchEvent(vp, finger()).release(0, at, vp);
    }
    void swipe_right(const char* name)
    {
        QWidget* vp = list().viewport();
        QPoint at = row_point(name);
        // The swipe starts at x 20 and moves in 20 px steps to x 200, 2 px below the row centre.
        // That is a 180 px drag to the right with a small vertical drift.
        at.setX(20);
        QTest::touchEvent(vp, finger()).press(0, at, vp);
        for (int x = 40; x <= 200; x += 20) {
            QTest::qWait(5);
            QTest::touchEvent(vp, finger()).move(0, QPoint(x, at.y() + 2), vp);
        }
        QTest::touchEvent(vp, finger()).release(0, QPoint(200, at.y() + 2), vp);
    }
    // The mouse as many panel PCs deliver a finger: held still, clicked with the right
    // button, dragged to the right.
    void mouse_hold(const char* name)
    {
        QWidget* vp = list().viewport();
        const QPoint at = row_point(name);
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(vp, at + QPoint(6, 5)); // a hand on a panel PC is never quite still
        settle_for(static_cast<int>(TouchGesture::kLongTapMs) + 150);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at + QPoint(6, 5));
    }
    // Through the window, which turns a right press into a context-menu request.
    void right_click(const char* name)
    {
        QWidget* vp = list().viewport();
        // The click goes to the top-level QWindow and not to the viewport, so the row's point is
        // mapped into the window's coordinates.
        const QPoint at = vp->mapTo(vp->window(), row_point(name));
        QTest::mouseClick(vp->window()->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    }
    void mouse_swipe_right(const char* name)
    {
        QWidget* vp = list().viewport();
        QPoint at = row_point(name);
        at.setX(20);
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
        // Unlike the touch swipe, the mouse moves follow one another with no pauses.
        for (int x = 40; x <= 200; x += 20)
            QTest::mouseMove(vp, QPoint(x, at.y() + 2));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(200, at.y() + 2));
    }
    void press_key(const char* name)
    {
        QAbstractButton* key = keyboard().view()->key(str(name));
        // An ASSERT failure here returns only from this helper; type_keys then goes on to the next
        // key.
        ASSERT_NE(key, nullptr) << name;
        QTest::mouseClick(key, Qt::LeftButton);
    }
    void type_keys(std::initializer_list<const char*> keys)
    {
        for (const char* k : keys)
            press_key(k);
    }

    static QPointingDevice* finger()
    {
        // The function-local static creates the device on the first call, and every later call and
        // test shares it.
        static QPointingDevice* device = touch_screen();
        return device;
    }

    std::unique_ptr<ShownWindow> shown;
    QTemporaryDir tree;
    QString root;
};
