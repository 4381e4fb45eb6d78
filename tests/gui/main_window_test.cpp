/*
 * Drives the main window through Qt widgets and GoogleTest checks. Each test opens a window on one
 * end of a virtual serial cable, with a temporary folder passed as the executable's folder, then
 * checks the status line, the button row, message boxes, closing and restoring. The fixture's
 * open() must run before any use of window or port. A test may call it again, and it destroys the
 * old window before it replaces the cable. settle() pumps the event loop so that shows, closes and
 * box answers take effect before the checks read them.
 */
#include "app/app_context.h"
#include "app/startup.h"
#include "gui/main_window.h"
#include "base/message_box.h"
#include "config/profile_file.h"
#include "gui/box_answerer.h"
#include "transfer/virtual_serial_port.h"
#include "support/utf8_text.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs pending events for about ms milliseconds, in slices of at most 10 ms, so timers and
// deferred work queued meanwhile also run; a single processEvents call would only handle what is
// already queued.
void settle(int ms = 50)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The window on a virtual port, with a fresh folder as the executable's folder and
// no documents folder, so dnc.ini lives in that fresh folder.
struct WindowFixture : ::testing::Test {
    void open(const QString& open_error = QString())
    {
        window.reset(); // before the cable its port belongs to
        // Each call builds a new link, and port is taken from end a before take_a hands that end
        // to the window, so the test keeps a pointer to the port the window uses.
        link = std::make_unique<VirtualLink>();
        port = &link->a();
        // An empty open_error, the default, lets the port open; a non-empty text makes opening
        // fail, which the cannot-open test checks through the status text.
        port->set_open_error(open_error);
        window = std::make_unique<MainWindow>(link->take_a(), folder.path(), QString());
        window->show();
        // Lets the show and any start-up work queued on the event loop finish before a test reads
        // the status text or the title.
        settle();
    }
    // The tests expect this file to be absent until a close goes through.
    QString ini_path() const { return folder.filePath(str("dnc.ini")); }
    // Returns null when no child has that object name, so callers assert before use.
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(str(name)); }

    QTemporaryDir folder;
    std::unique_ptr<VirtualLink> link;
    VirtualSerialPort* port = nullptr;
    // Declared last so it is destroyed first, before the link whose port it holds and the folder
    // its settings file is in.
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowFixture, StartsOffscreenWithTheDefaultFormatWhenThereIsNoSettingsFile)
{
    open();
    // Fails unless the tests run on Qt's offscreen platform.
    EXPECT_EQ(QGuiApplication::platformName(), str("offscreen"));
    EXPECT_EQ(window->status_text(), str("COM1 Ready"));
    EXPECT_TRUE(port->is_open());
    EXPECT_EQ(window->windowTitle(), main_caption(QDir::homePath())) << "no default folder: the home folder";
    auto* dropdown = window->findChild<QComboBox*>(str("MachineDropdown"));
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->count(), 1);
    EXPECT_EQ(dropdown->itemText(0), str("Default"));
    EXPECT_FALSE(QFileInfo::exists(ini_path())); // nothing is created at start-up
}

// A failed open only changes the status text; the window is still shown.
TEST_F(WindowFixture, PortThatCannotOpenIsShownButStartUpGoesOn)
{
    open(str("Permission denied"));
    EXPECT_EQ(window->status_text(), str("Cannot Initialize: Comm 1"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowFixture, FiveTransferButtonsFromClearOnTheLeftToResetOnTheRight)
{
    open();
    // Each row pairs an object name with its caption; the loop checks that every button is 80 by
    // 44 pixels, sits right of the one before it and shares its top edge.
    const char* left_to_right[][2] = {
        {"ClearButton", "Clear"}, {"SaveButton", "Save"}, {"ReceiveButton", "Receive"},
        {"SendButton", "Send"},   {"ResetButton", "Reset"},
    };
    // With -1 the first button passes the x check at any position, and the row check is skipped
    // until one y has been seen.
    int last_x = -1;
    int row_y = -1;
    for (const auto& [name, caption] : left_to_right) {
        SCOPED_TRACE(name);
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), str(caption));
        EXPECT_EQ(b->size(), QSize(80, 44));
        // Positions are mapped into window coordinates so buttons under different parents compare
        // on one scale.
        const QPoint at = b->mapTo(window.get(), QPoint(0, 0));
        EXPECT_GT(at.x(), last_x);
        if (row_y >= 0)
            EXPECT_EQ(at.y(), row_y); // one row
        last_x = at.x();
        row_y = at.y();
    }

    // Reset is never disabled; the other four go together.
    window->context().window_state.set_buttons_enabled(false);
    for (const char* name : {"ClearButton", "SaveButton", "ReceiveButton", "SendButton"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_TRUE(button("ResetButton")->isEnabled());
    window->context().window_state.set_buttons_enabled(true);
    for (const char* name : {"ClearButton", "SaveButton", "ReceiveButton", "SendButton", "ResetButton"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
}

TEST_F(WindowFixture, MessageBoxKindsShowTheirButtonsAndAnswerWithTheButtonPressed)
{
    open();
    struct Case {
        int kind;
        QMessageBox::StandardButton press;
        MessageAnswer answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const auto yes_no = QMessageBox::Yes | QMessageBox::No;
    const auto yes_no_cancel = yes_no | QMessageBox::Cancel;
    // Kind 0 shows only Ok with a warning icon, kind 1 shows Yes and No as a question, kinds 2 and
    // 5 show Yes, No and Cancel as a question, and kinds 3 and 4 show the same three buttons with
    // a critical icon.
    const Case cases[] = {
        {0, QMessageBox::Ok, AnswerOk, QMessageBox::Warning, QMessageBox::Ok},
        {1, QMessageBox::Yes, AnswerYes, QMessageBox::Question, yes_no},
        {1, QMessageBox::No, AnswerNo, QMessageBox::Question, yes_no},
        {2, QMessageBox::Cancel, AnswerCancel, QMessageBox::Question, yes_no_cancel},
        {3, QMessageBox::Yes, AnswerYes, QMessageBox::Critical, yes_no_cancel},
        {4, QMessageBox::No, AnswerNo, QMessageBox::Critical, yes_no_cancel},
        {5, QMessageBox::Cancel, AnswerCancel, QMessageBox::Question, yes_no_cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", answer " << c.answer);
        // Built before show_message so it is in place when the box opens; it presses c.press and
        // records whether a box appeared, along with its text, icon and buttons.
        BoxAnswerer answerer(c.press);
        EXPECT_EQ(show_message(*window, str("File Exists. Overwrite?"), str("/nc/O1000.nc"), c.kind), c.answer);
        ASSERT_TRUE(answerer.seen);
        // The two strings are joined with CRLF into one box text.
        EXPECT_EQ(answerer.text, str("File Exists. Overwrite?\r\n/nc/O1000.nc"));
        EXPECT_EQ(answerer.icon, c.icon);
        EXPECT_EQ(answerer.buttons, c.buttons);
    }
}

// Cancel and Yes both keep the window open; only No lets the close go on and write the settings
// file.
TEST_F(WindowFixture, ClosingWithUnsavedTextAsksFirst)
{
    struct Case {
        QMessageBox::StandardButton press;
        bool closes;
    };
    for (const Case& c : {Case{QMessageBox::Cancel, false}, Case{QMessageBox::Yes, false}, Case{QMessageBox::No, true}}) {
        SCOPED_TRACE(c.press);
        // Removed so each case starts without the file an earlier case may have written.
        QFile::remove(ini_path());
        open();
        // Marking the document modified is what makes close() ask.
        window->context().document.set_modified(true);
        BoxAnswerer answerer(c.press);
        window->close();
        settle();
        EXPECT_TRUE(answerer.seen);
        // The second part is empty, so the text ends with the CRLF separator.
        EXPECT_EQ(answerer.text, str("Text Not Saved. Do You Want to Save it?\r\n"));
        EXPECT_EQ(window->isVisible(), !c.closes);
        // Only a close that goes through stores the format's name.
        EXPECT_EQ(QFileInfo::exists(ini_path()), c.closes);
        if (c.closes)
            EXPECT_EQ(ProfileFile(ini_path()).read_string(str("Harbeck"), str("LastMachine"), QString()), str("Default"));
        // Destroyed here so a window kept open by Cancel or Yes does not linger into the next
        // case.
        window.reset();
    }
}

// Answered later, from the event loop: the window waits with its box up, then closes
// on No, or stays on Cancel.
TEST_F(WindowFixture, ClosingGoesOnWhenTheUnsavedTextQuestionIsAnsweredLater)
{
    // No BoxAnswerer here, so the box stays up after close() returns until the test clicks it.
    for (const auto press : {QMessageBox::Cancel, QMessageBox::No}) {
        SCOPED_TRACE(press);
        open();
        window->context().document.set_modified(true);
        window->close();
        settle();
        QMessageBox* box = nullptr;
        // The box is looked for among the visible top-level widgets; if several are visible, the
        // last one found is used.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        ASSERT_TRUE(box);
        EXPECT_TRUE(window->isVisible()) << "the window waits for the answer";
        box->button(press)->click();
        settle();
        // Cancel leaves the window visible; No hides it.
        EXPECT_EQ(window->isVisible(), press == QMessageBox::Cancel);
        window.reset();
    }
}

// With an unmodified document no box may appear; the answerer would have pressed Cancel if one
// had, so seen must stay false.
TEST_F(WindowFixture, ClosingWithSavedTextAsksNothing)
{
    open();
    BoxAnswerer answerer(QMessageBox::Cancel);
    window->close();
    settle();
    EXPECT_FALSE(answerer.seen);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowFixture, SecondCopyRestoresAMinimisedWindow)
{
    open();
    window->showMinimized();
    settle();
    // Called directly, as a second copy of the program would trigger it; it must undo the
    // minimised state and keep the window shown.
    window->raise_from_other_instance();
    settle();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

} // namespace
