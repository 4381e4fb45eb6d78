/*
 * Checks the window's actions against scripted answers: the host's answers queue supplies each
 * reply in turn, and its messages list records each question asked. Receive and close ask about
 * unsaved text or a running transfer before they act, and editor clicks and key releases respect
 * the transfer lock. The loops call SetUp() again for each case, so each starts from a freshly
 * started engine.
 */
#include "app/window_actions.h"
#include "base/message_box.h"
#include "transfer/engine_fixture.h"

#include <gtest/gtest.h>

namespace {

struct WindowActions : EngineFixture {
    void SetUp() override { start(0, false); }
    void unsaved_program(const QString& file)
    {
        set_program({"%", "O1", "%"});
        ctx().document.set_file_path(file);
        ctx().document.set_modified(true);
    }
    int saves = 0;
};

TEST_F(WindowActions, ReceiveAsksBeforeItForgetsTheFileOrLocksTheEditor)
{
    struct Case {
        MessageAnswer answer;
        bool receives;
        bool save_panel;
    } const cases[] = {
        {AnswerCancel, false, false},
        {AnswerYes, false, true},
        {AnswerNo, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SetUp();
        unsaved_program(QStringLiteral("/nc/O1.nc"));
        app->host.answers = {c.answer};
        // receive_checked returns whether the receive started; only No goes on, forgetting the
        // file and clearing the editor.
        EXPECT_EQ(receive_checked(ctx()), c.receives);
        EXPECT_EQ(app->host.messages.size(), 1) << "asked once";
        EXPECT_EQ(ctx().files.save_panel.visible, c.save_panel);
        if (c.save_panel) {
            EXPECT_EQ(ctx().files.save_panel.file_name, QStringLiteral("O1.nc")) << "Yes saves under the file's own name";
            ctx().files.cancel_save_panel();
        }
        if (c.receives) {
            EXPECT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
            EXPECT_EQ(ctx().document.line_count(), 0);
            EXPECT_EQ(ctx().document.file_path(), QString());
            ctx().controller().reset();
        } else {
            // The editor is as it was: its text, its file, not locked.
            EXPECT_EQ(ctx().document.line_count(), 3);
            EXPECT_EQ(ctx().document.file_path(), QStringLiteral("/nc/O1.nc"));
            EXPECT_FALSE(ctx().window_state.editor_locked());
            EXPECT_TRUE(ctx().document.modified());
        }
    }
}

TEST_F(WindowActions, ClosingDuringATransferAsksToStopItFirst)
{
    struct Case {
        const char* what;
        std::deque<MessageAnswer> answers;
        CloseStep step;
        bool still_receiving;
        int questions;
    } const cases[] = {
        {"No keeps the transfer", {AnswerNo}, CloseStep::Stay, true, 1},
        {"Yes stops it, then saved text closes", {AnswerYes}, CloseStep::Close, false, 1},
        {"Yes stops it, then unsaved text is asked about", {AnswerYes, AnswerCancel}, CloseStep::Stay, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_program({});
        ASSERT_TRUE(ctx().controller().start_receive());
        // In the two-question case a program arrives first and is marked modified, so stopping the
        // transfer leads on to the unsaved-text question.
        if (c.questions == 2) {
            machine_says("%\nO1\n");
            ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 2; }));
            ctx().document.set_modified(true);
        }
        app->host.messages.clear();
        app->host.answers = c.answers;
        EXPECT_EQ(close_requested(ctx()), c.step);
        ASSERT_FALSE(app->host.messages.isEmpty());
        // The stop question always comes first, and the host records it with CRLF appended.
        EXPECT_EQ(app->host.messages.front(), stop_transfer_question() + QStringLiteral("\r\n"));
        EXPECT_EQ(app->host.messages.size(), c.questions);
        EXPECT_EQ(transfer_running(ctx()), c.still_receiving);
    }
}

TEST_F(WindowActions, ClosingWhenIdleAsksOnlyAboutUnsavedText)
{
    // With nothing running and nothing unsaved, close goes ahead without a question.
    EXPECT_EQ(close_requested(ctx()), CloseStep::Close);
    EXPECT_TRUE(app->host.messages.isEmpty());
    EXPECT_FALSE(ctx().files.save_panel.visible);

    unsaved_program(QStringLiteral("/nc/O1.nc"));
    app->host.answers = {AnswerYes};
    // Yes to the unsaved-text question keeps the window open for the save panel.
    EXPECT_EQ(close_requested(ctx()), CloseStep::StayForSave);
    EXPECT_TRUE(ctx().files.save_panel.visible);
}

TEST_F(WindowActions, ClicksChooseTheSendsStartUnlessLocked)
{
    set_program({"N10 G00", "N20 X1", "N30 M30"});
    struct Case {
        bool locked;
        bool select_start;
        int line_after;
        int column_after;
    } const cases[] = {{false, false, 2, 4}, {false, true, 2, 0}, {true, true, 2, 4}};
    for (const Case& c : cases) {
        // The send's start line is reset for each case, so the locked case shows the click left it
        // at 0.
        ctx().transfer.current_line = 0;
        ctx().panel.select_start = c.select_start;
        ctx().window_state.set_transfer_lock(c.locked);
        ctx().document.set_caret(2, 4);
        // Unlocked, a click makes the caret line the send's start; with select_start the caret
        // also moves to column 0 of that line.
        editor_clicked(ctx());
        EXPECT_EQ(ctx().transfer.current_line, c.locked ? 0 : 2);
        EXPECT_EQ(ctx().document.caret_column(), c.column_after);
        EXPECT_EQ(ctx().document.caret_line(), c.line_after);

        ctx().document.set_modified(false);
        editor_key_released(ctx());
        // A key release marks the document modified unless the editor is locked for a transfer.
        EXPECT_EQ(ctx().document.modified(), !c.locked);
    }
}

TEST_F(WindowActions, HelpPageLiesUnderTheDataFolder)
{
    // The help page path is the data folder with help/Velmora.htm appended.
    EXPECT_EQ(help_page_path(ctx()), ctx().data_folder + QStringLiteral("help/Velmora.htm"));
}

} // namespace
