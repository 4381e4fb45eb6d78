/*
 * Tests the save and delete panels that open over the main window while the file column stays
 * usable. FilePanelsTest adds accessors for the two panel views, checks of which overlay slot is
 * visible, and a helper that sets up a save over an existing file. The tests drive the panels
 * through gestures, the button bar and the on-screen keyboard. BoxAnswerer or BoxAnswers answer
 * the message boxes, and FileSizeLimit forces a failed write. The last two tests run a Mazatrol
 * receive against a MazakControl on the window's virtual serial link.
 */
#include "app/keyboard_model.h"
#include "base/program_document.h"
#include "gui/button_bar.h"
#include "gui/delete_panel.h"
#include "gui/file_column_support.h"
#include "gui/save_panel.h"
#include "gui/top_bar.h"
#include "sim/mazak_control.h"
#include "support/file_faults.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

struct FilePanelsTest : FilesWindow {
    SavePanelView& save() { return *window().file_panels()->save_view(); }
    DeletePanelView& del() { return *window().file_panels()->delete_view(); }
    bool save_open() { return window().overlays().panel_visible(PanelSlot::Save); }
    bool delete_open() { return window().overlays().panel_visible(PanelSlot::Delete); }
    // Replaces the editor text. Lines given with "\n" are saved with CRLF, as the typed-name save
    // test shows.
    void program(const char* text) { ctx().document.set_text(str(text)); }
    // "NEW" in the editor, the save panel open and the name of the existing O1.nc
    // ("OLD") taken by a click, as the operator does to save over it.
    void choose_existing_file_to_save_over()
    {
        open();
        make_file("O1.nc", "OLD\r\n");
        list_root();
        program("NEW");
        QTest::mouseClick(window().button_bar()->save(), Qt::LeftButton);
        ASSERT_TRUE(save_open());
        // With the save panel open, a click on a file takes its name into the name field and does
        // not load it.
        click("O1.nc");
    }
};

TEST_F(FilePanelsTest, ALongTapOrACtrlClickOffersAFileAndDeleteRemovesIt)
{
    open();
    make_file("A.nc");
    make_file("B.nc");
    make_file("C.nc");
    list_root();
    // The editor holds text, which lets the tests observe its read-only lock.
    program("N10");

    long_tap("B.nc");
    ASSERT_TRUE(delete_open());
    EXPECT_EQ(ctx().files.delete_panel.path, root + str("B.nc")) << "the file under the finger, not an earlier one";
    EXPECT_EQ(del().file()->toolTip(), root + str("B.nc"));
    EXPECT_TRUE(ctx().document.read_only()) << "the editor is locked while the panel is open";
    EXPECT_FALSE(QApplication::activeModalWidget()) << "a panel, not a dialog";

    // The column stays usable: a click on another file changes what Delete removes.
    click("C.nc");
    EXPECT_EQ(del().file()->toolTip(), root + str("C.nc"));
    QTest::mouseClick(del().delete_button(), Qt::LeftButton);
    // Delete removes C.nc, the file clicked last, and the list refreshes to show A.nc and B.nc.
    EXPECT_FALSE(QFile::exists(root + str("C.nc")));
    EXPECT_TRUE(QFile::exists(root + str("B.nc")));
    EXPECT_FALSE(delete_open());
    EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("A.nc"), str("B.nc")}));
    EXPECT_FALSE(ctx().document.read_only());

    // A Ctrl+click offers the file just as a long tap does.
    click("A.nc", Qt::ControlModifier);
    ASSERT_TRUE(delete_open());
    EXPECT_EQ(ctx().files.delete_panel.path, root + str("A.nc"));
    QTest::mouseClick(del().cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(delete_open());
    EXPECT_TRUE(QFile::exists(root + str("A.nc")));
    EXPECT_FALSE(ctx().document.read_only());
}

TEST_F(FilePanelsTest, AHeldMouseOrARightClickOffersTheFileAsALongTapDoes)
{
    struct Case {
        const char* how;
        void (FilesWindow::*offer)(const char*);
    } const cases[] = {
        {"mouse held", &FilesWindow::mouse_hold},
        {"right click", &FilesWindow::right_click},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        open();
        make_file("A.nc");
        make_file("B.nc");
        list_root();
        // A.nc is clicked first, so the panel has to offer B.nc and not the earlier selection.
        click("A.nc");
        (this->*c.offer)("B.nc");
        ASSERT_TRUE(delete_open());
        EXPECT_EQ(ctx().files.delete_panel.path, root + str("B.nc"));
        EXPECT_TRUE(ctx().document.file_path().isEmpty()) << "nothing is loaded";
        QTest::mouseClick(del().delete_button(), Qt::LeftButton);
        EXPECT_FALSE(QFile::exists(root + str("B.nc")));
        EXPECT_TRUE(QFile::exists(root + str("A.nc")));
        // Closes this case's window before the next case opens another over the same tree, where
        // make_file writes A.nc and B.nc again.
        shown.reset();
    }
}

TEST_F(FilePanelsTest, ALongTapOnAFolderOffersNoFile)
{
    open();
    make_folder("JOBS");
    make_file("A.nc");
    list_root();
    click("A.nc");
    long_tap("JOBS");
    ASSERT_TRUE(delete_open());
    // A long tap on a folder leaves the panel's path empty.
    EXPECT_TRUE(ctx().files.delete_panel.path.isEmpty());
    EXPECT_EQ(ctx().current_folder, root) << "a long tap enters no folder";
    // The answerer is set up before the click, so it answers the box that the click opens.
    BoxAnswerer answerer(QMessageBox::Ok);
    QTest::mouseClick(del().delete_button(), Qt::LeftButton);
    EXPECT_TRUE(answerer.seen);
    EXPECT_EQ(answerer.text, str("No File Selected"));
    // After the "No File Selected" box, the panel stays open.
    EXPECT_TRUE(delete_open());
    EXPECT_TRUE(QFile::exists(root + str("A.nc")));
}

TEST_F(FilePanelsTest, AFileThatCannotBeDeletedShowsTheSystemsReason)
{
    open();
    make_file("A.nc");
    list_root();
    long_tap("A.nc");
    ASSERT_TRUE(delete_open());
    // The file disappears after the panel has opened, so the delete fails and the box carries the
    // system's "No such file or directory" text.
    QFile::remove(root + str("A.nc")); // gone behind the panel's back
    BoxAnswerer answerer(QMessageBox::Ok);
    QTest::mouseClick(del().delete_button(), Qt::LeftButton);
    EXPECT_TRUE(answerer.seen);
    EXPECT_TRUE(answerer.text.contains(str("No such file or directory"))) << answerer.text.toStdString();
    EXPECT_TRUE(delete_open());
}

TEST_F(FilePanelsTest, SavingUnderANameTypedOnTheKeyboard)
{
    open();
    make_folder("JOBS");
    list_root();
    program("%\nO12\nG0 X0\n%");
    // Marks the document as modified, so the successful save can be seen clearing the flag.
    ctx().document.set_modified(true);

    QTest::mouseClick(window().button_bar()->save(), Qt::LeftButton);
    ASSERT_TRUE(save_open());
    EXPECT_FALSE(QApplication::activeModalWidget()) << "a panel, not a dialog";
    EXPECT_EQ(save().caption()->text(), str("Save As:"));
    EXPECT_EQ(save().folder_text(), root);
    EXPECT_TRUE(ctx().document.read_only());
    // The keyboard is up for the name, which has the focus.
    ASSERT_TRUE(keyboard().view()->isVisible());
    EXPECT_EQ(keyboard().model().target(), keyboard_target::save_file_name);
    EXPECT_TRUE(save().name_field()->hasFocus());
    const QRect keys = keyboard().view()->geometry();
    // Button geometry is relative to the slot; translating by the slot's position puts it in the
    // slot's parent coordinates before comparing with the keyboard's geometry.
    EXPECT_FALSE(save().save_button()->geometry().translated(save().slot()->pos()).intersects(keys))
        << "Save stays above the keyboard";

    // The file column stays usable: entering a folder moves the save there.
    click("JOBS");
    EXPECT_EQ(save().folder_text(), root + str("JOBS/"));
    click("Up Level..");

    // The typed name O12 gets the default .nc extension when saved, so the file written is O12.nc.
    type_keys({"O", "&123", "1", "2"});
    EXPECT_EQ(save().name_field()->text(), str("O12"));
    QTest::mouseClick(save().save_button(), Qt::LeftButton);

    EXPECT_FALSE(save_open());
    EXPECT_FALSE(keyboard().view()->isVisible());
    // The "\n" lines are written with CRLF, including a CRLF after the last line.
    EXPECT_EQ(read("O12.nc"), QByteArray("%\r\nO12\r\nG0 X0\r\n%\r\n"));
    EXPECT_EQ(window().status_text(), str("File Saved"));
    EXPECT_EQ(window().top_bar()->file_name(), str("O12.nc"));
    EXPECT_FALSE(ctx().document.modified());
    EXPECT_FALSE(ctx().document.read_only());
    EXPECT_GE(row_of("O12.nc"), 0) << "the new file is listed";
}

TEST_F(FilePanelsTest, AnExistingFileIsOverwrittenOnlyOnYes)
{
    struct Case {
        QMessageBox::StandardButton answer;
        bool overwritten;
    } const cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overwritten ? "Yes" : "No");
        ASSERT_NO_FATAL_FAILURE(choose_existing_file_to_save_over());
        EXPECT_EQ(save().name_field()->text(), str("O1.nc"));
        BoxAnswerer answerer(c.answer);
        QTest::mouseClick(save().save_button(), Qt::LeftButton);
        EXPECT_TRUE(answerer.seen);
        // The box text is the question, then CRLF, then the full path of the existing file.
        EXPECT_EQ(answerer.text, str("File Exists. Overwrite?\r\n") + root + str("O1.nc"));
        EXPECT_EQ(read("O1.nc"), c.overwritten ? QByteArray("NEW\r\n") : QByteArray("OLD\r\n"));
        EXPECT_EQ(save_open(), !c.overwritten);
        shown.reset();
    }
}

// The overwrite question's box is opened, not run in a loop of its own: Save returns
// at once, the program's timers go on while the box is up, and the press saves.
TEST_F(FilePanelsTest, TheOverwriteBoxLeavesTheEventLoopToTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(choose_existing_file_to_save_over());
    const auto shown_box = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        // Returns a typed null, so both return statements give the lambda the same return type.
        return static_cast<QMessageBox*>(nullptr);
    };
    // Were the box to hold the click until it is answered, this answers it, late.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (QMessageBox* box = shown_box())
            box->button(QMessageBox::No)->click();
    });
    // Two seconds is well beyond the time the test takes with a box that does not block, so the
    // rescue fires only if the box holds the click.
    rescue.start(2000);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // The ticker counts every 5 ms; ticks added after the click show that the event loop keeps
    // running.
    ticker.start(5);

    QTest::mouseClick(save().save_button(), Qt::LeftButton);
    QMessageBox* box = shown_box();
    ASSERT_TRUE(box) << "Save returned only once the box was answered";
    EXPECT_EQ(box->text(), str("File Exists. Overwrite?\r\n") + root + str("O1.nc"));
    const int ticks_before = ticks;
    // Three more ticks within one second show the program's timers still fire with the box up.
    EXPECT_TRUE(settle_until([&] { return ticks >= ticks_before + 3; }, 1000)) << "the timer went on";
    EXPECT_EQ(shown_box(), box);
    EXPECT_EQ(read("O1.nc"), QByteArray("OLD\r\n"));
    EXPECT_TRUE(save_open());

    box->button(QMessageBox::Yes)->click();
    // The file holds NEW right after the Yes click, so the save happens within that click.
    EXPECT_EQ(read("O1.nc"), QByteArray("NEW\r\n"));
    EXPECT_FALSE(save_open());
    rescue.stop();
}

TEST_F(FilePanelsTest, ASaveThatFailsShowsTheReasonAndKeepsTheOldFile)
{
    open();
    make_file("O1.nc", "OLD\r\n");
    list_root();
    // 4000 characters, against a size limit of 1000 set below.
    ctx().document.set_text(QString(4000, u'X'));
    ctx().document.set_file_path(root + str("O1.nc"));
    ctx().document.set_modified(true);
    QTest::mouseClick(window().button_bar()->save(), Qt::LeftButton);
    ASSERT_TRUE(save_open());
    EXPECT_EQ(save().name_field()->text(), str("O1.nc")) << "the loaded file's name is offered";
    // BoxAnswers answers the boxes in order: Yes to the overwrite question, then Ok to the error.
    BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Ok});
    {
        // The limit holds only within this block and applies only to the save click.
        FileSizeLimit limit(1000);
        QTest::mouseClick(save().save_button(), Qt::LeftButton);
    }
    // Exactly two boxes appear: the question and the error.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(boxes.texts[0].startsWith(str("File Exists. Overwrite?")));
    EXPECT_TRUE(boxes.texts[1].contains(str("File too large"))) << boxes.texts[1].toStdString();
    EXPECT_EQ(read("O1.nc"), QByteArray("OLD\r\n"));
    EXPECT_TRUE(save_open()) << "the panel stays open for another try";
    EXPECT_TRUE(ctx().document.modified());
    EXPECT_NE(window().status_text(), str("File Saved"));
}

TEST_F(FilePanelsTest, CancelClosesThePanelAndKeepsTheText)
{
    open();
    list_root();
    program("N10");
    ctx().document.set_modified(true);
    QTest::mouseClick(window().button_bar()->save(), Qt::LeftButton);
    ASSERT_TRUE(save_open());
    QTest::mouseClick(save().cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(save_open());
    EXPECT_FALSE(keyboard().view()->isVisible());
    EXPECT_FALSE(ctx().document.read_only());
    EXPECT_TRUE(ctx().document.modified());
    EXPECT_EQ(ctx().document.text(), str("N10"));
}

TEST_F(FilePanelsTest, WithTheSavePanelOpenADoubleClickOpensNothing)
{
    open();
    make_file("A.nc");
    list_root();
    program("N10");
    QTest::mouseClick(window().button_bar()->save(), Qt::LeftButton);
    ASSERT_TRUE(save_open());
    double_click("A.nc");
    EXPECT_EQ(ctx().document.text(), str("N10"));
    EXPECT_EQ(save().name_field()->text(), str("A.nc"));
    // Nothing was loaded, so the top bar's file name stays empty even though the name field shows
    // A.nc.
    EXPECT_EQ(window().top_bar()->file_name(), str("")) << "the loaded file's name stays on show";
}

// The Mazatrol receive asks for its file in the save panel: one panel, no dialog.
TEST_F(FilePanelsTest, AMazatrolReceiveAsksForItsFileThroughTheOnePanel)
{
    open();
    list_root();
    // With both file types set to 1 and the .maz extension, Receive asks for its file in the save
    // panel, as the caption check below confirms.
    ctx().copy.file_type = 1;
    ctx().panel.file_type = 1;
    ctx().panel.default_ext = str(".maz");
    // The simulated control works on end b of the window's link, which must be opened first.
    shown->link->b().open();
    MazakControl control(shown->link->b(), MazakControlOptions{false, 20, 3000});
    // A Mazatrol program file of two blocks, as the control keeps and the PC stores it.
    const QByteArray memory = QByteArray(1, char(2)) + "1000" + QByteArray(127, 'A') + char(4)
                              + QByteArray(1, char(2)) + "1001" + QByteArray(127, 'B') + char(4);
    control.set_memory(memory);

    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    // A 50 ms settle gives the Receive click time to open the panel.
    settle_for(50);
    EXPECT_TRUE(save_open());
    EXPECT_FALSE(QApplication::activeModalWidget()) << "no second, modal dialog";
    EXPECT_EQ(save().caption()->text(), str("Save Mazatrol To:"));
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
    int visible_panels = 0;
    // Of the four panel slots checked, exactly one, the save panel, may be visible.
    for (PanelSlot s : {PanelSlot::Save, PanelSlot::Delete, PanelSlot::NewFormat, PanelSlot::ShortcutEditor})
        visible_panels += window().overlays().panel_visible(s);
    EXPECT_EQ(visible_panels, 1);

    // The name M1 takes the default .maz extension, so the receive is stored in M1.maz.
    type_keys({"M", "&123", "1"});
    QTest::mouseClick(save().save_button(), Qt::LeftButton);
    EXPECT_FALSE(save_open());
    // The file is already open, and the status shows waiting, before the control sends anything.
    ASSERT_TRUE(ctx().mazatrol_exchange.receive_file.is_open());
    EXPECT_EQ(window().status_text(), str("Mazatrol- Waiting to Receive"));
    EXPECT_EQ(ctx().document.file_path(), root + str("M1.maz"));
    EXPECT_FALSE(window().button_bar()->receive()->isEnabled());

    ASSERT_TRUE(control.punch());
    // The control may take up to 15 s to send; the window then needs to return to the Idle phase.
    ASSERT_TRUE(settle_until([&] { return !control.busy(); }, 15000)) << control.failure().toStdString();
    ASSERT_TRUE(settle_until([&] { return ctx().controller().phase() == TransferPhase::Idle; }, 5000));
    EXPECT_EQ(window().status_text(), str("Mazatrol- Finished Receiving"));
    EXPECT_EQ(read("M1.maz"), memory);
    EXPECT_TRUE(window().button_bar()->receive()->isEnabled());
}

TEST_F(FilePanelsTest, CancellingTheMazatrolPanelEndsTheReceive)
{
    open();
    list_root();
    ctx().copy.file_type = 1;
    ctx().panel.file_type = 1;
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    ASSERT_TRUE(save_open());
    QTest::mouseClick(save().cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(save_open());
    // Cancelling the panel also ends the receive: the phase is Idle and the controller is not
    // active.
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
    EXPECT_FALSE(ctx().controller().active());
    EXPECT_TRUE(window().button_bar()->receive()->isEnabled());
    EXPECT_FALSE(ctx().document.read_only());
    // Asked again, it opens again: nothing was left half started.
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    EXPECT_TRUE(save_open());
    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    // Reset also closes a save panel that a Mazatrol receive opened.
    EXPECT_FALSE(save_open()) << "Reset ends the waiting receive and its panel";
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
}

} // namespace
