#include "app/restart_action.h"

#include "support/test_context.h"
#include "support/utf8_text.h"
#include "toolpath/toolpath_builder.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Restart Here asks about unsaved text without waiting for the answer: the restart
// program comes in once No is given, Yes opens the save panel, Cancel keeps all.
TEST(RestartHere, AsksAboutUnsavedTextWithoutWaiting)
{
    struct Case {
        MessageAnswer answer;
        bool made;
        bool save_panel;
    };
    for (const Case& c : {Case{AnswerNo, true, false}, Case{AnswerYes, false, true}, Case{AnswerCancel, false, false}}) {
        SCOPED_TRACE(c.answer);
        TestApp app;
        // hold_questions parks each question in held_questions, so the test decides when and how
        // it is answered.
        app.host.hold_questions = true;
        AppContext& ctx = *app.ctx;
        ctx.document.set_text(str("G90 G21 G54\nT2 M6\nS900 M3\nG0 X5 Y5\nG1 Z-3 F80\nX50\nM30"));
        ctx.document.set_file_path(str("/nc/O1.nc"));
        ctx.document.set_modified(true);
        ToolpathBuilder builder(ctx.document, ToolpathOptions{});
        builder.build_now();

        std::optional<RestartMade> made;
        restart_here(ctx, builder, 6, [&](const RestartMade& r) { made = r; });
        ASSERT_EQ(app.host.held_questions.size(), 1) << "asked, not waited for";
        EXPECT_FALSE(made.has_value());
        EXPECT_EQ(ctx.document.line_count(), 7);

        app.host.held_questions.front()->give(c.answer);
        EXPECT_EQ(made.has_value(), c.made);
        if (made)
            EXPECT_EQ(made->from_line, 6);
        // The path is empty exactly when a restart was made, which happens only in the No row.
        EXPECT_EQ(ctx.document.file_path().isEmpty(), c.made);
        EXPECT_EQ(ctx.files.save_panel.visible, c.save_panel);
    }
}

} // namespace
