/*
 * Checks that each action that must ask a question waits for the answer and changes nothing before
 * it. The host holds every question open until the test calls give() on it. SetUp() starts the
 * engine, makes the data folder current and writes an existing O2.nc there; the loops call SetUp()
 * again for each case, so every case restarts the engine with that file rewritten. waiting()
 * asserts that exactly one question is open and returns it, and the answer then decides what the
 * action goes on to do.
 */
#include "app/clear_action.h"
#include "app/window_actions.h"
#include "base/message_box.h"
#include "base/question.h"
#include "transfer/engine_fixture.h"

#include <QFile>
#include <functional>
#include <optional>
#include <vector>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as <missing>, so a comparison fails showing that text instead
// of matching an empty result.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The host keeps each question open until the test answers it, as an operator who
// takes his time would: nothing may go on before the answer.
struct WaitingQuestions : EngineFixture {
    void SetUp() override
    {
        start(0, false);
        ctx().browser.window_shown = true;
        folder = ctx().data_folder;
        ctx().current_folder = folder;
        QFile f(folder + "O2.nc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("G2 X2\r\n");
        f.close();
        // From here on each question stays open until the test answers it.
        app->host.hold_questions = true;
    }
    void unsaved_program()
    {
        set_program({"%", "TYPED", "%"});
        ctx().document.set_file_path(folder + "O1.nc");
        ctx().document.set_modified(true);
    }
    // The one question waiting, checked for its text and buttons.
    Question* waiting(const QString& text, const QList<MessageAnswer>& buttons)
    {
        const QList<Question*> open = ctx().questions.open_questions();
        // The controller's list and the host's held list must agree on one question; on any other
        // count the caller gets null and its ASSERT_TRUE ends the case.
        EXPECT_EQ(open.size(), 1);
        EXPECT_EQ(app->host.held_questions.size(), 1);
        if (open.size() != 1)
            return nullptr;
        EXPECT_EQ(open.front()->text(), text);
        EXPECT_EQ(open.front()->buttons(), buttons);
        return open.front();
    }

    QString folder;
    std::vector<CloseStep> close_returned;
    std::optional<CloseStep> close_step;
};

TEST_F(WaitingQuestions, UnsavedTextWaitsForTheAnswerThenEachAnswerDoesItsPart)
{
    struct Action {
        const char* name;
        std::function<void(WaitingQuestions&)> press;
        // What the action does once it may go on (the answer No).
        std::function<bool(WaitingQuestions&)> went_on;
    };
    // Each action is pressed twice, checked for not going on while the question waits, then
    // answered Yes, No or Cancel; went_on tells whether the action did its own part, which only No
    // should allow.
    const Action actions[] = {
        {"Receive", [](WaitingQuestions& t) { EXPECT_FALSE(receive_checked(t.ctx())); },
         [](WaitingQuestions& t) { return t.ctx().controller().phase() == TransferPhase::Receiving; }},
        {"Clear", [](WaitingQuestions& t) { t.ctx().controller().clear(); },
         [](WaitingQuestions& t) { return t.ctx().document.line_count() == 0; }},
        {"Open a file", [](WaitingQuestions& t) { t.ctx().files.load_program(t.folder + "O2.nc"); },
         [](WaitingQuestions& t) { return t.ctx().document.text() == "G2 X2"; }},
        {"Close",
         [](WaitingQuestions& t) {
             // close_requested returns its first step at once and reports the step chosen after
             // the answer through the callback, which stores it in close_step.
             t.close_returned.push_back(close_requested(t.ctx(), [&t](CloseStep step) { t.close_step = step; }));
         },
         [](WaitingQuestions& t) { return t.close_step == CloseStep::Close; }},
    };
    const QString unsaved_text = QStringLiteral("%\r\nTYPED\r\n%");
    for (const Action& a : actions) {
        for (const MessageAnswer answer : {AnswerYes, AnswerNo, AnswerCancel}) {
            SCOPED_TRACE(testing::Message() << a.name << ", " << answer);
            SetUp();
            unsaved_program();
            a.press(*this);
            a.press(*this); // a second press while the question waits asks nothing more
            Question* question = waiting("Text Not Saved. Do You Want to Save it?", {AnswerYes, AnswerNo, AnswerCancel});
            ASSERT_TRUE(question);
            EXPECT_FALSE(a.went_on(*this)) << "nothing goes on before the answer";
            EXPECT_EQ(ctx().document.text(), unsaved_text);
            EXPECT_EQ(ctx().document.file_path(), folder + "O1.nc");
            EXPECT_FALSE(ctx().files.save_panel.visible);
            EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);

            question->give(answer);
            EXPECT_TRUE(ctx().questions.open_questions().isEmpty());
            // Only No lets the action go on; Yes opens the save panel instead, and Cancel leaves
            // everything as it was.
            EXPECT_EQ(a.went_on(*this), answer == AnswerNo);
            EXPECT_EQ(ctx().files.save_panel.visible, answer == AnswerYes) << "Yes offers the save";
            if (answer != AnswerNo)
                EXPECT_EQ(ctx().document.text(), unsaved_text);
            if (a.name == std::string("Close")) {
                // The window stays while it asks; a second close is turned away.
                EXPECT_EQ(close_returned, std::vector<CloseStep>({CloseStep::Asking, CloseStep::Stay}));
                if (answer != AnswerNo)
                    EXPECT_EQ(close_step, answer == AnswerYes ? CloseStep::StayForSave : CloseStep::Stay);
            }
            // Stops a receive that No started, and clears close_returned and close_step, which
            // SetUp() does not touch.
            ctx().controller().reset();
            close_returned.clear();
            close_step.reset();
        }
    }
}

TEST_F(WaitingQuestions, OverwriteWaitsForTheAnswerWithThePanelOpen)
{
    for (const MessageAnswer answer : {AnswerYes, AnswerNo}) {
        SCOPED_TRACE(testing::Message() << answer);
        SetUp();
        set_program({"NEW"});
        ctx().document.set_modified(true);
        ctx().files.open_save_panel_for_editor();
        ctx().files.save_panel.file_name = "O2.nc";
        ctx().files.confirm_save_panel();
        ctx().files.confirm_save_panel(); // pressed again while it waits
        Question* question = waiting("File Exists. Overwrite?", {AnswerYes, AnswerNo});
        ASSERT_TRUE(question);
        EXPECT_EQ(question->detail(), folder + "O2.nc");
        EXPECT_EQ(read_file(folder + "O2.nc"), "G2 X2\r\n") << "nothing written before the answer";
        EXPECT_TRUE(ctx().files.save_panel.visible);

        question->give(answer);
        EXPECT_EQ(read_file(folder + "O2.nc"), answer == AnswerYes ? "NEW\r\n" : "G2 X2\r\n");
        EXPECT_EQ(ctx().files.save_panel.visible, answer == AnswerNo) << "the panel closes once saved";
        // The document stays modified only when the overwrite was refused.
        EXPECT_EQ(ctx().document.modified(), answer == AnswerNo);
    }
}

// The panel was closed while the question waited: a late Yes writes nothing.
TEST_F(WaitingQuestions, OverwriteAnsweredAfterThePanelClosedWritesNothing)
{
    set_program({"NEW"});
    ctx().document.set_modified(true);
    ctx().files.open_save_panel_for_editor();
    ctx().files.save_panel.file_name = "O2.nc";
    ctx().files.confirm_save_panel();
    Question* question = waiting("File Exists. Overwrite?", {AnswerYes, AnswerNo});
    ASSERT_TRUE(question);
    // The panel closes while the question waits, so the later Yes finds no save to finish: the old
    // file and the modified mark both stay.
    ctx().files.cancel_save_panel();
    question->give(AnswerYes);
    EXPECT_EQ(read_file(folder + "O2.nc"), "G2 X2\r\n");
    EXPECT_TRUE(ctx().document.modified());
}

} // namespace
