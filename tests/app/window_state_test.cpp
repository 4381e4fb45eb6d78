/*
 * Checks how WindowState and the free functions around it drive what the host shows: the status
 * line and its colour by file type, the editor lock that joins a transfer lock with a panel lock,
 * the end of a transfer look, the unsaved-text question and the end of a receive. Every test runs
 * on a fixture that builds an AppContext over a RecordingHost and one end of a VirtualLink, so
 * each change made through ctx can be read back from the host's recorded fields. The lock tests
 * check the same state three ways: WindowState itself, the document's read-only flag and the
 * host's editable flag.
 */
#include "app/app_context.h"
#include "app/headless_host.h"
#include "app/window_state.h"
#include "base/message_box.h"
#include "transfer/line_report.h"
#include "transfer/virtual_serial_port.h"
#include "support/recording_host.h"
#include "support/utf8_text.h"

#include <gtest/gtest.h>
#include <optional>

namespace {


struct WindowStateRules : ::testing::Test {
    // ctx takes the host and link.take_a() in its initializer, and host.watch(ctx) runs in the
    // body, only once ctx exists.
    WindowStateRules() : ctx(host, link.take_a()) { host.watch(ctx); }
    WindowState& window() { return ctx.window_state; }
    // Runs the unsaved-text question and returns what its callback received; if the callback never
    // ran, the failed expectation is logged and AnswerCancel is returned so the test can go on.
    MessageAnswer ask_save_text()
    {
        std::optional<MessageAnswer> answer;
        ctx.files.ask_save_text([&](MessageAnswer a) { answer = a; });
        EXPECT_TRUE(answer.has_value()) << "the headless host answers at once";
        return answer.value_or(AnswerCancel);
    }

    // link and host are declared before ctx, so by the language's member order they are built
    // before ctx uses them and destroyed after it.
    VirtualLink link;
    RecordingHost host;
    AppContext ctx;
};

TEST_F(WindowStateRules, StatusLineByFileType)
{
    struct Case {
        int file_type;
        const char* text;
        const char* shown;
        StatusColour colour;
    };
    // File types 1 and 2 both add the prefix and the other colour, even to empty text; type 0
    // shows the text unchanged.
    const Case cases[] = {
        {0, "Sending Data", "Sending Data", StatusColour::Normal},
        {0, "", "", StatusColour::Normal},
        {1, "Sending Data", "Mazatrol- Sending Data", StatusColour::Mazatrol},
        {2, "", "Mazatrol- ", StatusColour::Mazatrol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ctx.copy.file_type = c.file_type;
        window().show_status(str(c.text));
        EXPECT_EQ(host.status, str(c.shown));
        EXPECT_EQ(host.status_colour, c.colour);
    }
}

TEST_F(WindowStateRules, EditorLockIsAlwaysTheOppositeOfEditable)
{
    // Editable false, true, false turns the lock on, off and on again, so both directions and a
    // repeat are checked.
    for (bool editable : {false, true, false}) {
        window().set_transfer_lock(!editable);
        EXPECT_EQ(window().editor_locked(), !editable);
        EXPECT_EQ(ctx.document.read_only(), !editable);
        EXPECT_EQ(host.editor_editable, editable);
    }
}

// A transfer's lock and an open panel's lock are kept apart: the editor is locked while
// either holds, and each one's end leaves the other's lock as it was.
TEST_F(WindowStateRules, PanelAndTransferLocksEachEndOnlyTheirOwn)
{
    struct Step {
        const char* what;
        bool transfer_locked; // set_transfer_lock(this)
        bool panel_locked;    // set_panel_lock(this)
        bool locked;
    };
    const Step steps[] = {
        {"a send arms", true, false, true},
        {"the delete panel opens", true, true, true},
        {"the delete panel closes during the send", true, false, true},
        {"the save panel opens", true, true, true},
        {"the send ends under the panel", false, true, true},
        {"the panel closes", false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each step changes one lock only: the transfer lock when its state differs from the
        // step's, otherwise the panel lock.
        if (window().transfer_locked() != s.transfer_locked)
            window().set_transfer_lock(s.transfer_locked);
        else
            window().set_panel_lock(s.panel_locked);
        EXPECT_EQ(window().editor_locked(), s.locked);
        EXPECT_EQ(ctx.document.read_only(), s.locked);
        EXPECT_EQ(host.editor_editable, !s.locked);
    }
}

TEST_F(WindowStateRules, EnableButtonsEndsTheTransferLook)
{
    ctx.document.set_text(str("%\nG1X1\nM30\n%"));
    ctx.document.set_caret(3);
    // The transfer lock is set first so the test can show that hold_line leaves it alone and
    // free_line clears it.
    set_transfer_lock(ctx, true);
    hold_line(ctx);
    EXPECT_FALSE(host.buttons_enabled);
    EXPECT_TRUE(window().editor_locked()); // holding the line does only the buttons
    // A send request and a running end-of-file timer give free_line a send in progress to end.
    ctx.transfer.send_requested = true;
    ctx.link.end_of_file_timer.start();

    free_line(ctx);
    EXPECT_FALSE(ctx.link.end_of_file_timer.isActive());
    EXPECT_FALSE(window().editor_locked());
    EXPECT_FALSE(ctx.transfer.send_requested);
    EXPECT_TRUE(host.buttons_enabled);
    EXPECT_EQ(ctx.document.caret_line(), 1);
}

TEST_F(WindowStateRules, UnsavedTextQuestion)
{
    // Saved text: No without a box.
    EXPECT_EQ(ask_save_text(), AnswerNo);
    EXPECT_TRUE(host.messages.isEmpty());

    // From here the text counts as unsaved, so each answer queued in the host comes back through a
    // shown box.
    ctx.document.set_modified(true);
    for (MessageAnswer pressed : {AnswerYes, AnswerNo, AnswerCancel}) {
        SCOPED_TRACE(pressed);
        // The recorded messages and looks are cleared per answer so each pass sees exactly one
        // box.
        host.messages.clear();
        host.looks.clear();
        host.answers.push_back(pressed);
        EXPECT_EQ(ask_save_text(), pressed);
        // The detail is empty, so the text still ends in the \r\n that show_message puts between
        // text and detail.
        EXPECT_EQ(host.messages, QStringList{str("Text Not Saved. Do You Want to Save it?\r\n")});
        ASSERT_EQ(host.looks.size(), 1u);
        // Confirmation with Yes, No and Cancel is the look message_box_look gives kind 2 in the
        // message box tests.
        EXPECT_EQ(host.looks.front().type, DialogType::Confirmation);
        EXPECT_TRUE(host.looks.front().yes && host.looks.front().no && host.looks.front().cancel);
        EXPECT_TRUE(ctx.document.modified()); // asking changes nothing
    }
}

TEST_F(WindowStateRules, ReceiveFinishedMarksTextOnlyWhenThereIsSome)
{
    // The same steps run with an empty program and with one line, showing that modified follows
    // whether any line was received.
    for (bool with_lines : {false, true}) {
        SCOPED_TRACE(with_lines);
        ctx.document.clear_program();
        if (with_lines)
            ctx.document.append_line(str("G1X1"));
        set_transfer_lock(ctx, true);
        report_receive_finished(ctx);
        EXPECT_FALSE(window().editor_locked());
        EXPECT_EQ(host.status, str("Finished Receiving"));
        EXPECT_EQ(ctx.document.modified(), with_lines);
    }
    // clear_program leaves no lines and resets modified, which is why the pass without lines can
    // expect unmodified text.
    ctx.document.clear_program();
    EXPECT_EQ(ctx.document.line_count(), 0);
    EXPECT_FALSE(ctx.document.modified());
}

} // namespace
