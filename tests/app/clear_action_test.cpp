/*
 * Tests clear_editor_checked against a TestApp whose host records messages, answers, clipboard and
 * status instead of showing them. Each case builds a fresh TestApp, fills the document, sets up
 * the state under test, clears, and then checks the document, clipboard, save panel, transfer
 * flags and port. The cases cover saved text of several lengths, unsaved text with each answer to
 * the save question, a closed port, and a document with nothing in it.
 */
#include "app/clear_action.h"
#include "base/message_box.h"
#include "support/test_context.h"

#include <gtest/gtest.h>

namespace {

// Appends lines N1 to N<lines>, so the clipboard text starts with "N1\r\nN2" whenever at least two
// lines were filled.
void fill(AppContext& ctx, int lines)
{
    for (int i = 1; i <= lines; ++i)
        ctx.document.append_line(QStringLiteral("N%1").arg(i));
}

TEST(ClearButton, ShortTextGoesToTheClipboardLongTextDoesNot)
{
    struct Case {
        int lines;
        bool on_clipboard;
    };
    // The limit is exclusive: kClipboardLineLimit - 1 lines still reach the clipboard, and exactly
    // kClipboardLineLimit lines do not.
    for (const Case c : {Case{3, true}, Case{kClipboardLineLimit - 1, true}, Case{kClipboardLineLimit, false}}) {
        TestApp app;
        fill(*app.ctx, c.lines);
        // The document is not marked modified here, so the text counts as saved and clearing asks
        // no question.
        app.ctx->document.set_file_path("/nc/O1.nc");
        clear_editor_checked(*app.ctx);
        EXPECT_TRUE(app.host.messages.isEmpty()) << "saved text is cleared without asking";
        EXPECT_EQ(app.ctx->document.line_count(), 0);
        EXPECT_EQ(app.ctx->document.file_path(), QString());
        // The lines reach the clipboard joined with CR LF.
        EXPECT_EQ(app.host.clipboard.startsWith("N1\r\nN2"), c.on_clipboard) << c.lines;
    }
}

TEST(ClearButton, UnsavedTextQuestionDecides)
{
    struct Case {
        MessageAnswer answer;
        bool cleared;
        bool saved;
    };
    // Yes keeps the text and opens the save panel, No clears without saving, and Cancel does
    // neither.
    for (const Case c : {Case{AnswerYes, false, true}, Case{AnswerNo, true, false}, Case{AnswerCancel, false, false}}) {
        TestApp app;
        fill(*app.ctx, 2);
        app.ctx->document.set_modified(true);
        // Supplies the reply for the one question this case expects the message box to ask.
        app.host.answers = {c.answer};
        // A send marked as running shows that clearing stops it even when the answer keeps the
        // text.
        app.ctx->transfer.sending = true;
        clear_editor_checked(*app.ctx);
        ASSERT_EQ(app.host.messages.size(), 1);
        EXPECT_TRUE(app.host.messages.front().startsWith("Text Not Saved. Do You Want to Save it?"));
        EXPECT_EQ(app.ctx->document.line_count() == 0, c.cleared) << c.answer;
        EXPECT_EQ(app.ctx->files.save_panel.visible, c.saved) << c.answer;
        // Whatever the answer, a running send is marked as stopped.
        EXPECT_TRUE(app.ctx->transfer.cancel_requested);
        EXPECT_FALSE(app.ctx->transfer.sending);
        EXPECT_FALSE(app.ctx->link.end_of_file_timer.isActive());
    }
}

TEST(ClearButton, ReopensAClosedPort)
{
    TestApp app;
    // A fresh TestApp starts with its port closed; clearing opens it and reports it ready in the
    // status.
    ASSERT_FALSE(app.ctx->link.port_open());
    clear_editor_checked(*app.ctx);
    EXPECT_TRUE(app.ctx->link.port_open());
    EXPECT_EQ(app.host.status, "COM1 Ready");
}

} // namespace

namespace {

TEST(ClearButton, NothingToClearLeavesTheClipboardAlone)
{
    // Both an empty document and one holding a single empty line count as nothing to copy, so the
    // clipboard keeps what it held, and either way the document ends with no lines.
    for (const bool one_empty_line : {false, true}) {
        TestApp app;
        if (one_empty_line)
            app.ctx->document.append_line(QString());
        app.host.clipboard = QStringLiteral("G0 X10 copied earlier");
        clear_editor_checked(*app.ctx);
        EXPECT_EQ(app.host.clipboard, QStringLiteral("G0 X10 copied earlier")) << one_empty_line;
        EXPECT_EQ(app.ctx->document.line_count(), 0);
    }
}

} // namespace
