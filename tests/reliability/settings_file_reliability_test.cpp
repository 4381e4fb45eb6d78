// Settings values found by fuzzing the settings file: what is written reads back
// unchanged, also white space at the ends and quotes around a value.
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "support/test_context.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsFileReliability, ValuesReadBackAsWritten)
{
    const QString values[] = {
        QStringLiteral(" x"),        QStringLiteral("x "),       QStringLiteral("\tG1\v"),
        QStringLiteral("\"abc\""),   QStringLiteral("'a'"),      QStringLiteral("\""),
        QStringLiteral("\"\""),      QStringLiteral("\" x"),     QString(QChar(0xA0)) + u'x',
        QStringLiteral("%<13>"),     QStringLiteral("a=b ; c"),  QString(),
    };
    TestApp app;
    ProfileFile ini(app.ctx->ini_path());
    for (const QString& v : values) {
        ini.write_string(QStringLiteral("M"), QStringLiteral("AfterString"), v);
        EXPECT_EQ(ini.read_string(QStringLiteral("M"), QStringLiteral("AfterString"), QStringLiteral("-")), v)
            << v.toStdString();
    }
}

// The after-string of a machine format keeps its blanks through a save and a load.
TEST(SettingsFileReliability, AfterStringKeepsBlanksThroughSaveAndLoad)
{
    TestApp app;
    AppContext& ctx = *app.ctx;
    ctx.panel.after_string = QStringLiteral("  %<13><10> ");
    save_machine_format(ctx, QStringLiteral("Mill"));
    ctx.panel.after_string.clear();
    load_machine_format(ctx, QStringLiteral("Mill"));
    EXPECT_EQ(ctx.panel.after_string, QStringLiteral("  %<13><10> "));
}

// A character delay that evaluates beyond the integers is limited like any other.
TEST(SettingsFileReliability, HugeCharacterDelayIsLimited)
{
    struct Case {
        const char* text;
        int saved;
    };
    const Case cases[] = {{"5555555555555", 100}, {"1E300", 100}, {"-1E300", 0}, {"2147483648", 100}, {"99.5", 100}};
    for (const Case& c : cases) {
        TestApp app;
        AppContext& ctx = *app.ctx;
        ctx.panel.punch_wait = QString::fromLatin1(c.text);
        save_machine_format(ctx, QStringLiteral("Mill"));
        EXPECT_EQ(ctx.copy.punch_wait, c.saved) << c.text;
        EXPECT_EQ(ctx.panel.punch_wait, QString::number(c.saved)) << c.text;
    }
}

} // namespace
