// A running transfer keeps its files: through the window, with a simulated machine on
// the far end of the line.
#include "base/program_document.h"
#include "gui/button_bar.h"
#include "gui/delete_panel.h"
#include "gui/program_view.h"
#include "gui/file_column_support.h"
#include "gui/save_panel.h"
#include "gui/top_bar.h"
#include "sim/machine_simulator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Program A ends in M30 and program B differs in its number and its move, so receiving B's bytes
// in place of A's shows up in a byte comparison.
const QByteArray kProgramA("%\r\nO1 (A)\r\nG0 X10\r\nM30\r\n%\r\n");
const QByteArray kProgramB("%\r\nO2 (B)\r\nG0 X99\r\n%\r\n");

// Fixture with the window open and a simulated machine on the far end of the link; tests arm or
// start transfers through the window's buttons and read the machine's received bytes.
struct TransferSafety : FilesWindow {
    // The window with A.nc loaded, B.nc beside it and a machine on the line.
    void open_with_machine(int baud = 0)
    {
        open(QSize(1280, 800), baud);
        make_file("A.nc", kProgramA);
        make_file("B.nc", kProgramB);
        make_folder("SUB");
        make_file("SUB/C.nc");
        list_root();
        // The simulator is given the link's b end, which is opened before the simulator is built
        // on it.
        shown->link->b().open();
        machine = std::make_unique<MachineSimulator>(shown->link->b(), MachineConfig{});
        // Opening A through the file column, and asserting it, gives each test a known document
        // before any transfer starts.
        double_click("A.nc");
        ASSERT_EQ(ctx().document.file_path(), root + str("A.nc"));
    }
    // The machine goes before the line it hangs on.
    void close()
    {
        machine.reset();
        shown.reset();
    }
    void TearDown() override { close(); }
    void arm_send()
    {
        // With wait_for_signal set, the send button only arms the send, and the phase must read
        // Armed until the machine signals.
        ctx().panel.wait_for_signal = true;
        QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
        ASSERT_EQ(ctx().controller().phase(), TransferPhase::Armed);
    }
    void start_receive()
    {
        QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
        ASSERT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
    }
    // The machine's start signal; true when the whole send went out. The last bytes
    // are still crossing the line when the send ends.
    bool machine_starts_the_send()
    {
        // Each wait allows up to 5000 and the function is false if either one runs out; the size
        // comparison uses >= because the machine may still be collecting the last bytes.
        machine->send_start_signal();
        return settle_until([&] { return ctx().controller().phase() == TransferPhase::Idle; }, 5000) &&
               settle_until([&] { return machine->received().size() >= kProgramA.size(); }, 5000);
    }
    // The hint counts only while it is visible and its text matches exactly.
    bool hint_says(const QString& text) { return column().hint()->isVisible() && column().hint()->text() == text; }

    // Opening B is refused, the editor keeps A, and browsing and filtering still work.
    void opening_another_file_is_refused_but_browsing_works()
    {
        const QString before = ctx().document.text();
        double_click("B.nc");
        EXPECT_EQ(ctx().document.text(), before);
        EXPECT_NE(ctx().document.line_text(2), str("O2 (B)"));
        EXPECT_TRUE(hint_says(ProgramFiles::open_refused_text()));
        click("SUB");
        // Entering a folder, going back up and filtering must all still work while opening is
        // refused.
        EXPECT_EQ(ctx().current_folder, root + str("SUB/"));
        click("Up Level..");
        EXPECT_EQ(ctx().current_folder, root);
        column().filter_edit()->setText(str("B.nc"));
        // The filter leaves only the up-level entry and the matching file, with the up-level entry
        // first.
        EXPECT_EQ(shown_names(), QStringList({str("Up Level.."), str("B.nc")}));
        column().filter_edit()->clear();
        // Row 0 is the up-level entry, so rows above 0 show A and SUB listed again once the filter
        // is cleared.
        EXPECT_EQ(row_of("A.nc") > 0 && row_of("SUB") > 0, true);
    }

    std::unique_ptr<MachineSimulator> machine;
};

TEST_F(TransferSafety, WhileASendIsArmedAnotherFileIsNotOpenedAndTheMachineGetsTheProgramItAskedFor)
{
    open_with_machine();
    arm_send();
    opening_another_file_is_refused_but_browsing_works();
    EXPECT_EQ(window().top_bar()->file_name(), str("A.nc"));
    ASSERT_TRUE(machine_starts_the_send());
    EXPECT_EQ(machine->received(), kProgramA);
}

TEST_F(TransferSafety, DuringASendTheRestStillComesFromTheProgramBeingSent)
{
    open_with_machine(9600);
    QByteArray long_program = "%\r\n";
    // 150 numbered lines make the send last long enough to test during it; n = 3, for example,
    // gives "N30 G01 X3.5 Y1.".
    for (int n = 1; n <= 150; ++n)
        long_program += QStringLiteral("N%1 G01 X%2.5 Y1.\r\n").arg(n * 10).arg(n).toLatin1();
    long_program += "%\r\n";
    make_file("LONG.nc", long_program);
    list_root();
    double_click("LONG.nc");
    // Without the wait for a signal, tapping send starts the transfer at once, so the phase is
    // Sending by the time the timer fires.
    ctx().panel.wait_for_signal = false;
    bool checked = false;
    // The timer runs inside the event loop that tap_and_await_end drives, 300 into the send, and
    // performs the refusal checks mid-transfer; checked proves it actually ran.
    QTimer::singleShot(300, [&] {
        EXPECT_EQ(ctx().controller().phase(), TransferPhase::Sending);
        opening_another_file_is_refused_but_browsing_works();
        checked = true;
    });
    // The format paces the line at its own 4800 baud: about 7 s of sending, several times that on a
    // busy machine.
    ASSERT_TRUE(tap_and_await_end(ctx(), window().button_bar()->send(), 60000));
    EXPECT_TRUE(checked);
    EXPECT_EQ(window().status_text(), str("Finished Sending"));
    // The controller reaches its end before the last bytes arrive, so the machine's copy is
    // awaited separately for up to 3000.
    ASSERT_TRUE(settle_until([&] { return machine->received().size() >= long_program.size(); }, 3000));
    EXPECT_EQ(machine->received(), long_program);
    // The editor still holds the file that was sent, not B.
    EXPECT_EQ(ctx().document.file_path(), root + str("LONG.nc"));
}

TEST_F(TransferSafety, DuringAReceiveAnotherFileIsNotOpenedOverWhatCameIn)
{
    open_with_machine();
    start_receive();
    // Only the first three lines are punched, so the receive is still running when the refusal
    // checks follow.
    machine->punch_lines({"%", "O7 (FROM THE MACHINE)", "G0 X1"}, PunchOptions{});
    // Waits for all three received lines to appear in the document before testing refusal.
    ASSERT_TRUE(settle_until([&] { return ctx().document.line_count() == 3; }, 3000));
    opening_another_file_is_refused_but_browsing_works();
    EXPECT_EQ(ctx().document.line_text(2), str("O7 (FROM THE MACHINE)"));
    // The rest of the program, ending with the closing "%", follows; the phase is then awaited
    // back at Idle.
    machine->punch_lines({"M30", "%"}, PunchOptions{});
    ASSERT_TRUE(settle_until([&] { return ctx().controller().phase() == TransferPhase::Idle; }, 5000));
    EXPECT_EQ(ctx().document.line_text(4), str("M30")) << "the rest of the program came in too";

    // Once the receive has ended, opening asks about the received text as always.
    BoxAnswerer answerer(QMessageBox::No);
    // With the answerer saying No, the question about the received text is shown and answered, and
    // B then opens over it.
    double_click("B.nc");
    EXPECT_TRUE(answerer.seen);
    EXPECT_EQ(ctx().document.line_text(2), str("O2 (B)"));
}

// Closing a panel gives back exactly the lock the running transfer needs.
TEST_F(TransferSafety, ClosingAPanelKeepsTheLockTheTransferNeeds)
{
    enum class Transfer { None, ArmedSend, Receive };
    enum class Panel { Save, Delete };
    struct Case {
        const char* what;
        Transfer transfer;
        Panel panel;
        // The editor stays locked after cancelling only in the cases where a transfer is running.
        bool locked_after;
    } const cases[] = {
        {"save panel, no transfer", Transfer::None, Panel::Save, false},
        {"delete panel, no transfer", Transfer::None, Panel::Delete, false},
        {"save panel, armed send", Transfer::ArmedSend, Panel::Save, true},
        {"delete panel, armed send", Transfer::ArmedSend, Panel::Delete, true},
        {"delete panel, receive", Transfer::Receive, Panel::Delete, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a fresh window and machine and closes them at its end, so no lock or
        // transfer carries over to the next case.
        open_with_machine();
        if (c.transfer == Transfer::ArmedSend)
            arm_send();
        if (c.transfer == Transfer::Receive)
            start_receive();
        if (c.panel == Panel::Save) {
            // Both panels lock the editor while they are open, whatever the transfer state.
            ctx().files.show_save_panel(kSaveText);
            ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::Save));
            EXPECT_TRUE(ctx().document.read_only());
            QTest::mouseClick(window().file_panels()->save_view()->cancel_button(), Qt::LeftButton);
        } else {
            long_tap("B.nc");
            ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::Delete));
            EXPECT_TRUE(ctx().document.read_only());
            QTest::mouseClick(window().file_panels()->delete_view()->cancel_button(), Qt::LeftButton);
        }
        // Cancelling must restore the lock the transfer holds, not simply unlock the editor.
        EXPECT_EQ(ctx().document.read_only(), c.locked_after);
        if (c.transfer == Transfer::ArmedSend) {
            // Typing into the locked editor changes nothing of what is sent.
            QTest::keyClicks(window().editor(), str("X"));
            ASSERT_TRUE(machine_starts_the_send());
            EXPECT_EQ(machine->received(), kProgramA);
        }
        // Reset ends the running receive so the unlock that follows can be checked.
        if (c.transfer == Transfer::Receive)
            QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
        EXPECT_FALSE(ctx().document.read_only()) << "the end of the transfer unlocks";
        close();
    }
}

TEST_F(TransferSafety, TheFileBeingSentCannotBeDeleted)
{
    open_with_machine();
    arm_send();
    DeletePanelView& panel = *window().file_panels()->delete_view();
    // A long tap on a file opens the delete panel for that file.
    long_tap("A.nc");
    ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::Delete));
    // Deleting the file being sent is refused: the file stays, the hint says why and the panel
    // stays open.
    QTest::mouseClick(panel.delete_button(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(root + str("A.nc")));
    EXPECT_TRUE(hint_says(ProgramFiles::delete_refused_text()));
    EXPECT_TRUE(window().overlays().panel_visible(PanelSlot::Delete)) << "another file may still be chosen";
    // Another file may go.
    click("B.nc");
    QTest::mouseClick(panel.delete_button(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(root + str("B.nc")));
    ASSERT_TRUE(machine_starts_the_send());
    EXPECT_EQ(machine->received(), kProgramA);
    // Once the send has ended the file is the operator's again.
    long_tap("A.nc");
    QTest::mouseClick(panel.delete_button(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(root + str("A.nc")));
}

TEST_F(TransferSafety, TheMazatrolReceiveFileCannotBeDeleted)
{
    open_with_machine();
    make_file("GOT.MAZ", "OLD PROGRAM");
    list_root();
    // The same file type value is set in both the copy settings and the panel settings before
    // receiving.
    ctx().copy.file_type = 1;
    ctx().panel.file_type = 1;
    // The receive first shows the save panel to name the file that will take the incoming data.
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    SavePanelView& save = *window().file_panels()->save_view();
    ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::Save));
    save.name_field()->setText(str("GOT.MAZ"));
    {
        // The name belongs to an existing file, so the overwrite question comes up; the scope ends
        // this answerer before the steps that follow.
        BoxAnswerer overwrite(QMessageBox::Yes);
        QTest::mouseClick(save.save_button(), Qt::LeftButton);
        EXPECT_TRUE(overwrite.seen);
    }
    // The receive now holds GOT.MAZ open, and the delete is refused for that reason.
    ASSERT_TRUE(ctx().mazatrol_exchange.receive_file.is_open());
    long_tap("GOT.MAZ");
    QTest::mouseClick(window().file_panels()->delete_view()->delete_button(), Qt::LeftButton);
    EXPECT_TRUE(hint_says(ProgramFiles::delete_refused_text()));
    // The old contents are still in the file after the refused delete.
    EXPECT_EQ(read("GOT.MAZ"), QByteArray("OLD PROGRAM"));
    // Reset ends the receive so the fixture closes with no transfer running.
    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
}

// The question comes before the receive changes anything: Cancel leaves the editor,
// its lock and the file name as they were, and no receive starts.
TEST_F(TransferSafety, ReceiveThenCancelAtTheQuestionLeavesEverythingAsItWas)
{
    open_with_machine();
    // Typing a character marks the document modified, so starting a receive must ask about saving
    // first.
    QTest::keyClicks(window().editor(), str("X"));
    ASSERT_TRUE(ctx().document.modified());
    const QString before = ctx().document.text();
    {
        BoxAnswerer answerer(QMessageBox::Cancel);
        QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
        // The question text ends in CR LF.
        EXPECT_EQ(answerer.text, str("Text Not Saved. Do You Want to Save it?\r\n"));
    }
    // Cancel must leave the phase Idle, the text and path untouched, the editor unlocked and the
    // receive button still usable.
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
    EXPECT_NE(window().status_text(), str("Waiting For Data"));
    EXPECT_EQ(ctx().document.text(), before);
    EXPECT_FALSE(ctx().document.read_only());
    EXPECT_EQ(ctx().document.file_path(), root + str("A.nc"));
    EXPECT_EQ(window().top_bar()->file_name(), str("A.nc"));
    EXPECT_TRUE(window().button_bar()->receive()->isEnabled());
}

} // namespace
