/*
 * Drives the whole main window as an operator would, through taps on the top bar, window menu,
 * button bar and on-screen keys, then reads back the document, transfer controller, progress
 * strip, status line and layout. Each test opens a ShownWindow through the Frame fixture, with a
 * baud rate only where a send must run for a while. Message boxes are answered by BoxAnswerer or
 * BoxAnswers, and timed taps come from QTimer::singleShot while a send or the about box holds
 * control. tap_and_await_end carries a send to its end, and TearDown releases the window even when
 * an assertion ended a test early.
 */
#include "app/keyboard_model.h"
#include "app/window_actions.h"
#include "base/program_document.h"
#include "gui/about_box.h"
#include "gui/box_answerer.h"
#include "gui/button_bar.h"
#include "gui/find_bar.h"
#include "gui/help_panel.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/program_view.h"
#include "gui/progress_strip.h"
#include "gui/top_bar.h"
#include "gui/touch_menu.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct Frame : ::testing::Test {
    // The baud is handed to ShownWindow as given; only the send tests ask for 38400.
    void open(QSize size = QSize(1280, 800), int baud = 0) { shown = std::make_unique<ShownWindow>(size, baud); }
    // A program of 200 lines that takes a few seconds at 38400, sent without waiting for
    // the machine's start signal.
    void open_with_a_200_line_send()
    {
        // The send must still be running when the 300 ms timers in the send tests press Reset;
        // each line reads like "N10 G01 X1.5".
        open(QSize(1280, 800), 38400);
        QString text;
        for (int n = 1; n <= 200; ++n)
            text += QStringLiteral("N%1 G01 X%2.5\n").arg(n * 10).arg(n);
        ctx().document.set_text(text);
        ctx().panel.wait_for_signal = false;
    }
    void TearDown() override { shown.reset(); }

    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    KeyboardDock& keyboard() { return window().keyboard_dock(); }
    void press_key(const char* name)
    {
        QAbstractButton* key = keyboard().view()->key(str(name));
        ASSERT_NE(key, nullptr) << name;
        QTest::mouseClick(key, Qt::LeftButton);
    }
    void program(const char* text, const char* file = nullptr)
    {
        ctx().document.set_text(str(text));
        // Only with a file name does the document get a path, under the test's data folder, which
        // the top bar and the save panel then use.
        if (file)
            ctx().document.set_file_path(shown->data_path(file));
    }
    // Chooses an entry of the window's menu, as a finger would.
    void menu(const char* entry)
    {
        // The menu must be visible after the tap before an entry is looked up by its caption; a
        // missing entry stops only this helper.
        QTest::mouseClick(window().top_bar()->menu_button(), Qt::LeftButton);
        ASSERT_TRUE(window().window_menu()->isVisible());
        QAbstractButton* b = window().window_menu()->entry(str(entry));
        ASSERT_NE(b, nullptr) << entry;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::unique_ptr<ShownWindow> shown;
};

TEST_F(Frame, TheOnScreenKeyboardTypesIntoTheEditor)
{
    open();
    program("N10\nN20");
    ctx().document.set_caret(2, 3);
    QTest::mouseClick(window().top_bar()->edit_button(), Qt::LeftButton);
    ASSERT_TRUE(keyboard().view()->isVisible());
    // The bar is as tall as the keyboard, so the editor ends above it.
    EXPECT_EQ(window().button_bar()->height(), keyboard().view()->height());
    EXPECT_EQ(keyboard().view()->height(), 213);

    for (const char* key : {"space", "X", "&123", "5", ".", "Ret", "&abc", "M"})
        press_key(key);
    EXPECT_EQ(ctx().document.line_text(2), str("N20 X5."));
    EXPECT_EQ(ctx().document.line_text(3), str("M"));
    EXPECT_TRUE(ctx().document.modified()) << "the keys go through the editor's own key handling";

    // Lower case on the keyboard still types upper case into the editor.
    press_key("Shift");
    press_key("g");
    EXPECT_EQ(ctx().document.line_text(3), str("MG"));
    for (int i = 0; i < 2; ++i)
        press_key("Left");
    press_key("<bs");
    EXPECT_EQ(ctx().document.line_text(2), str("N20 X5.MG")) << "backspace at a line start joins lines";

    // Escape hides the keyboard and the bar takes its normal height again.
    QTest::keyClick(window().editor(), Qt::Key_Escape);
    EXPECT_FALSE(keyboard().view()->isVisible());
    EXPECT_EQ(window().button_bar()->height(), 66); // one row of 44-pixel buttons
}

TEST_F(Frame, TheOnScreenKeyboardTypesIntoAField)
{
    open();
    menu("Find...");
    QLineEdit* field = window().find_bar()->find_field();
    ASSERT_TRUE(field->isVisible());
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(keyboard().view()->isVisible());
    // A field target starts on letters and keeps the bar's one-row height, unlike the editor
    // target above, which set the bar to the keyboard's height.
    EXPECT_EQ(keyboard().model().mode(), KeyboardMode::Letters);
    EXPECT_EQ(keyboard().model().target(), keyboard_target::find_text);
    EXPECT_EQ(window().button_bar()->height(), 66) << "a field's keyboard leaves the bar alone";
    press_key("T");
    press_key("&123");
    press_key("5");
    EXPECT_EQ(field->text(), str("T5"));
    // Trace: after "T5" the caret is at the end; Left puts it between T and 5, backspace removes
    // T, and the caret now at column 0 makes the next backspace do nothing.
    press_key("Left");
    press_key("<bs");
    EXPECT_EQ(field->text(), str("5"));
    press_key("<bs");
    EXPECT_EQ(field->text(), str("5")) << "backspace stops at the start";
    press_key("Ret");
    EXPECT_FALSE(keyboard().view()->isVisible()) << "Return ends the entry";
    EXPECT_EQ(field->text(), str("5"));

    // A field in a panel slot: the panel lies under the keyboard, the keys type into it.
    QWidget* slot = window().panel_slot(PanelSlot::Save);
    auto* name = slot->findChild<QLineEdit*>(str("SaveFilenameEdit"));
    ASSERT_NE(name, nullptr);
    // The panel is shown before the tap so its field is visible and can take the keyboard.
    window().overlays().show_panel(PanelSlot::Save, true);
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(keyboard().view()->isVisible());
    EXPECT_EQ(keyboard().model().mode(), KeyboardMode::Letters);
    press_key("O");
    press_key("&123");
    press_key("1");
    EXPECT_EQ(name->text(), str("O1"));
    const QWidget* parent = keyboard().view()->parentWidget();
    // Qt stacks later siblings above earlier ones, so a higher index in the parent's children()
    // means the keyboard is drawn over the slot.
    EXPECT_GT(parent->children().indexOf(keyboard().view()), parent->children().indexOf(slot))
        << "the keyboard lies above the panel";
    window().overlays().show_panel(PanelSlot::Save, false);
    keyboard().hide_keyboard();

    // The line field is numeric: it opens the numbers.
    menu("Go to Line...");
    QTest::mouseClick(window().find_bar()->line_field(), Qt::LeftButton);
    EXPECT_EQ(keyboard().model().mode(), KeyboardMode::Numbers);
}

TEST_F(Frame, TheButtonBarWrapsToItsSecondHeight)
{
    struct Case {
        int window_width;
        int bar_height;
    } const cases[] = {{1280, 66}, {249 + 450, 66}, {249 + 449, 114}}; // 44-pixel buttons
    for (const Case& c : cases) {
        open(QSize(c.window_width, 600));
        settle_for(30);
        EXPECT_EQ(window().normal_bar_height(), c.bar_height) << c.window_width;
        EXPECT_EQ(window().button_bar()->height(), c.bar_height) << c.window_width;
        const QPushButton* reset = window().button_bar()->reset();
        // At every width the point 80 pixels into Reset falls exactly on the window's right edge.
        EXPECT_EQ(reset->mapTo(&window(), QPoint(80, 0)).x(), c.window_width) << "Reset is rightmost";
    }
}

TEST_F(Frame, FindAndGoToLineChooseWhereTheNextSendStarts)
{
    open();
    program("%\nO1000\nN10 T1 M06\nN1200 T5 M06\nN1300 G00 X0\n%");
    ctx().panel.select_start = true;
    menu("Find...");
    FindBar* bar = window().find_bar();
    bar->find_field()->setText(str("t5"));
    QTest::mouseClick(bar->findChild<QPushButton*>(str("FindNextButton")), Qt::LeftButton);
    EXPECT_EQ(window().editor()->editor().selected_text(), str("T5"));
    EXPECT_EQ(ctx().document.caret_line(), 4);
    EXPECT_EQ(ctx().transfer.current_line, 4);
    EXPECT_TRUE(bar->result().isEmpty());

    bar->find_field()->setText(str("N9999"));
    // A miss only sets the result text; the caret stays where the last find put it.
    QTest::mouseClick(bar->findChild<QPushButton*>(str("FindPreviousButton")), Qt::LeftButton);
    EXPECT_EQ(bar->result(), str("Not found"));
    EXPECT_EQ(ctx().document.caret_line(), 4);

    menu("Go to Line...");
    bar->line_field()->setText(str("3"));
    QTest::mouseClick(bar->findChild<QPushButton*>(str("GoToLineButton")), Qt::LeftButton);
    EXPECT_EQ(ctx().document.caret_line(), 3);
    EXPECT_EQ(ctx().document.caret_column(), 0);
    EXPECT_EQ(ctx().transfer.current_line, 3);
    QTest::mouseClick(bar->findChild<QPushButton*>(str("FindCloseButton")), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(Frame, AboutShowsTheVersionAndSlidesInEachTime)
{
    open();
    // Two showings check that the texts start below and slide up on each, not just the first.
    // run_command does not return until the box closes, so the timer fires inside it, reads the
    // version, description and container y, then presses Close to let it return.
    for (int showing = 0; showing < 2; ++showing) {
        QString version;
        QString description;
        int first_y = -1;
        QTimer::singleShot(50, [&] {
            auto* about = window().findChild<AboutBox*>();
            if (!about || !about->isVisible())
                return;
            first_y = about->findChild<QWidget*>(str("AboutDescription"))->parentWidget()->y();
            version = about->version_line();
            description = about->description();
            about->findChild<QPushButton*>(str("CloseButton"))->click();
        });
        window().run_command(kCommandAbout);
        EXPECT_EQ(version, str("Ver.  ") + ctx().version.file_version);
        EXPECT_EQ(description, str("Velmora"));
        EXPECT_GT(first_y, 50) << "the texts start below and slide up";
    }
}

TEST_F(Frame, HelpOpensThePageOrSaysItIsMissing)
{
    open();
    QList<QUrl> opened;
    // open_url is replaced so nothing outside starts; it records each URL and reports success.
    window().open_url = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    const QString page = ctx().data_folder + str("help/Velmora.htm");
    {
        // This answerer covers only the first Help, when the page is absent: the box shows the
        // caption and the page's full path after CRLF, and no URL is opened.
        BoxAnswerer answerer(QMessageBox::Ok);
        menu("Help");
        settle_until([&] { return answerer.seen; });
        EXPECT_EQ(answerer.text, str("Help Page Not Found\r\n") + page);
        EXPECT_TRUE(opened.isEmpty());
    }
    QDir().mkpath(ctx().data_folder + str("help"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
    f.close();
    // Once the file exists, Help opens it as a local file URL with no box.
    menu("Help");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(page));
    // F1 is named in the caption but not bound.
    QTest::keyClick(&window(), Qt::Key_F1);
    EXPECT_EQ(opened.size(), 1);
}

// A shop PC without a desktop has nothing to open a page with: the page opens inside
// the window, over the keyboard, with a close button for a gloved finger.
TEST_F(Frame, HelpOpensInsideTheWindowWithoutADesktop)
{
    // open_url is left as it is here, unlike the test above.
    open(QSize(800, 480));
    QDir().mkpath(ctx().data_folder + str("help"));
    QFile f(ctx().data_folder + str("help/Velmora.htm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><h1>Sending a program</h1><p>Press Send.</p></body></html>");
    f.close();
    // The keyboard is raised first so the test can see the help panel hide it.
    QTest::mouseClick(window().top_bar()->edit_button(), Qt::LeftButton);
    menu("Help");
    HelpPanel* help = window().help_panel();
    ASSERT_TRUE(help->isVisible());
    EXPECT_FALSE(keyboard().view()->isVisible());
    EXPECT_TRUE(help->browser()->toPlainText().contains(str("Sending a program")));
    // The panel covers the whole central widget, and its close button is at least 44 pixels each
    // way and carries an accessible name.
    EXPECT_EQ(help->geometry(), window().centralWidget()->rect());
    QPushButton* close = help->close_button();
    EXPECT_GE(close->height(), 44);
    EXPECT_GE(close->width(), 44);
    EXPECT_FALSE(close->accessibleName().isEmpty());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(Frame, ClosingDuringATransferAsksAndNoKeepsItRunning)
{
    open();
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    // The receive is left running, so closing meets the stop question; No cancels the close and
    // the window and the receive go on.
    ASSERT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
    {
        BoxAnswerer answerer(QMessageBox::No);
        window().close();
        settle_until([&] { return answerer.seen; });
        // The box text is the question with CRLF appended, the form every box text checked in this
        // file has.
        EXPECT_EQ(answerer.text, stop_transfer_question() + str("\r\n"));
    }
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
    {
        BoxAnswerer answerer(QMessageBox::Yes);
        window().close();
        settle_until([&] { return answerer.seen; });
    }
    // Yes resets the transfer and lets the close go ahead; the short settle gives the reset time
    // to reach Idle.
    settle_for(20);
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle) << "Yes runs Reset";
    EXPECT_FALSE(window().isVisible());
}

TEST_F(Frame, ClosingDuringAnArmedSendStopsItOnYes)
{
    open();
    program("%\nO1\n%");
    // With wait_for_signal the send arms instead of starting, and the modified flag makes the
    // close ask a second question after the stop.
    ctx().panel.wait_for_signal = true;
    QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
    ASSERT_EQ(ctx().controller().phase(), TransferPhase::Armed);
    ctx().document.set_modified(true);
    // Yes stops the send, then the unsaved text is asked about: Cancel keeps the window.
    BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Cancel});
    window().close();
    // The question does not hold up the event loop: its answer comes as it comes.
    settle_until([&] { return boxes.texts.size() == 2; }, 3000);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], stop_transfer_question() + str("\r\n"));
    EXPECT_EQ(boxes.texts[1], str("Text Not Saved. Do You Want to Save it?\r\n"));
    EXPECT_TRUE(window().isVisible());
    // The stop has taken effect even though Cancel kept the window, so the phase is already Idle.
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
}

TEST_F(Frame, ReceiveThenCancelLeavesTheEditorAsItWas)
{
    open();
    program("%\nO1\n%", "O1.nc");
    // With unsaved text Receive asks first; Cancel must leave the text, read-only state, name,
    // path and Send button as they were.
    ctx().document.set_modified(true);
    BoxAnswerer answerer(QMessageBox::Cancel);
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    EXPECT_TRUE(answerer.seen);
    EXPECT_EQ(ctx().document.line_count(), 3);
    EXPECT_FALSE(ctx().document.read_only());
    EXPECT_EQ(window().top_bar()->file_name(), str("O1.nc"));
    EXPECT_EQ(ctx().document.file_path(), shown->data_path("O1.nc"));
    EXPECT_TRUE(window().button_bar()->send()->isEnabled());
    QTest::keyClicks(window().editor(), str("x"));
    EXPECT_EQ(ctx().document.line_text(1), str("X%")) << "still editable";
}

TEST_F(Frame, YesOnCloseSavesFirstThenCloses)
{
    open();
    program("%\nO1\n%", "O1.nc");
    ctx().document.set_modified(true);
    ctx().browser.list_folder(shown->folder.path());
    const QString target = shown->data_path("O1-saved.nc");
    {
        // Yes to the save question opens the save panel instead of closing; the window closes only
        // after the file has been written.
        BoxAnswerer answerer(QMessageBox::Yes);
        window().close();
        settle_until([&] { return answerer.seen; });
    }
    // The save panel offers the file's own name; the operator saves under another.
    ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::Save));
    EXPECT_TRUE(window().isVisible());
    auto* name = window().panel_slot(PanelSlot::Save)->findChild<QLineEdit*>(str("SaveFilenameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), str("O1.nc"));
    name->setText(str("O1-saved.nc"));
    QTest::mouseClick(window().panel_slot(PanelSlot::Save)->findChild<QPushButton*>(str("SaveFileButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(settle_until([&] { return !window().isVisible(); }));
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(Frame, ProgressShowsDuringASendAndResetAnswersQuickly)
{
    open_with_a_200_line_send();
    ProgressStrip* strip = window().progress_strip();
    QString seen_text;
    int seen_value = -1;
    bool seen_visible = false;
    // Fires 300 ms into the send, records the strip while the send runs, then taps Reset;
    // tap_and_await_end taps Send and returns when the transfer ends.
    QTimer::singleShot(300, [&] {
        seen_visible = strip->isVisible();
        seen_value = strip->bar()->value();
        seen_text = strip->text();
        QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    });
    ASSERT_TRUE(tap_and_await_end(ctx(), window().button_bar()->send()));
    EXPECT_TRUE(seen_visible);
    EXPECT_GT(seen_value, 0);
    // The bar's maximum is the line count, 200. After Reset the caret marks the stop line, no
    // earlier than the value seen, and the bar value and "Stopped at" text both use it.
    EXPECT_EQ(strip->bar()->maximum(), 200);
    EXPECT_TRUE(seen_text.startsWith(str("Line "))) << seen_text.toStdString();
    EXPECT_TRUE(seen_text.contains(str(" of 200"))) << seen_text.toStdString();
    EXPECT_TRUE(seen_text.contains(str(" left"))) << seen_text.toStdString();
    EXPECT_EQ(window().status_text(), str("Send Cancelled"));
    // The strip stays and says where the send stopped; the caret stays on that line.
    EXPECT_TRUE(strip->isVisible());
    const int stop = ctx().document.caret_line();
    EXPECT_GE(stop, seen_value);
    EXPECT_LT(stop, 200);
    EXPECT_EQ(strip->text(), QStringLiteral("Stopped at line %1 of 200").arg(stop));
    EXPECT_EQ(strip->bar()->value(), stop);
}

TEST_F(Frame, ResetDuringASendKeepsTheLastLineSentUntilTheNextTransfer)
{
    open_with_a_200_line_send();
    int line_at_reset = 0;
    QTimer::singleShot(300, [&] {
        // current_line is read in the same tick that taps Reset, so it is the line the caret must
        // land on when the send ends.
        line_at_reset = ctx().transfer.current_line;
        QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    });
    ASSERT_TRUE(tap_and_await_end(ctx(), window().button_bar()->send()));
    ASSERT_GT(line_at_reset, 1);
    EXPECT_EQ(ctx().document.caret_line(), line_at_reset) << "the line going out when Reset came";
    ProgressStrip* strip = window().progress_strip();
    EXPECT_EQ(strip->text(), QStringLiteral("Stopped at line %1 of 200").arg(line_at_reset));
    settle_for(150); // the strip's refresh timer has stopped: the text stays
    EXPECT_EQ(strip->text(), QStringLiteral("Stopped at line %1 of 200").arg(line_at_reset));

    // Reset with nothing running is the old Reset: the caret goes to line 1.
    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    EXPECT_EQ(ctx().document.caret_line(), 1);

    // A receive replaces the stop note with its own counts.
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    // A receive with nothing arrived yet shows zero counts, and Reset then hides the strip
    // entirely.
    EXPECT_EQ(strip->text(), str("0 lines, 0 bytes received"));
    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(Frame, OpensFillingTheScreensAvailableArea)
{
    // Builds a MainWindow directly, without the fixture, so show_on_screen chooses its size; the
    // frame, borders included, must equal the screen's available area.
    QTemporaryDir folder;
    VirtualLink link;
    MainWindow window(link.take_a(), folder.path(), QString());
    window.show_on_screen();
    settle_for(30);
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.frameGeometry(), window.screen()->availableGeometry());
}

TEST_F(Frame, ReceiveProgressCountsLinesAndBytes)
{
    open();
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    ProgressStrip* strip = window().progress_strip();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(strip->bar()->isVisible()) << "a receive has no end to measure against";
    const QByteArray punched("%\r\nO1\r\nG00 X0\r\n");
    // The far end, b, of the virtual link is opened and written to. "%\r\n", "O1\r\n" and "G00
    // X0\r\n" are 3, 4 and 8 bytes, so the strip must reach 3 lines and 15 bytes within 2 seconds.
    shown->link->b().open();
    shown->link->b().write(punched.constData(), punched.size());
    ASSERT_TRUE(settle_until([&] { return strip->text() == str("3 lines, 15 bytes received"); }, 2000))
        << strip->text().toStdString();
    EXPECT_EQ(window().status_text(), str("Receiving Data")) << "the status line keeps its own text";
    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(Frame, TheStatusLineIsOrangeWithItsPrefixForMazatrol)
{
    open();
    // File type 1 is set on both the copy and the panel before the status is refreshed with empty
    // text, so the label shows the prefix alone in the #FFA500 style.
    ctx().copy.file_type = 1;
    ctx().panel.file_type = 1;
    ctx().window_state.show_status(str(""));
    EXPECT_EQ(window().status_text(), str("Mazatrol- "));
    const QLabel* label = window().top_bar()->findChild<QLabel*>(str("StatusLabel"));
    EXPECT_TRUE(label->styleSheet().contains(str("#FFA500")));
}

} // namespace
