/*
 * Checks that the character delay typed into the panel is evaluated as an expression, rounded, and
 * written to the profile as an integer when the machine format is saved.
 */
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "support/test_context.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The character delay field takes the same arithmetic as NC words.
TEST(SettingsEvaluation, CharacterDelayIsEvaluatedThenRounded)
{
    struct Case {
        QString typed;
        int written;
    };
    // Worked cases: "2*5" gives 10, "SQRT(16)+0.4" gives 4.4 and rounds to 4, " 1 2 " has its
    // spaces dropped and reads as 12, and division by zero or plain text both write 0.
    const Case cases[] = {{u"2*5"_s, 10}, {u"SQRT(16)+0.4"_s, 4}, {u" 1 2 "_s, 12}, {u"7/0"_s, 0}, {u"abc"_s, 0}};
    for (const Case& c : cases) {
        TestApp app;
        app.ctx->panel.punch_wait = c.typed;
        save_machine_format(*app.ctx, u"Mill"_s);
        // The default of -1 makes a missing key fail the check instead of passing for the zero
        // cases.
        EXPECT_EQ(ProfileFile(app.ctx->ini_path()).read_integer(u"Mill"_s, u"PunchWait"_s, -1), c.written)
            << c.typed.toStdString();
    }
}

} // namespace
