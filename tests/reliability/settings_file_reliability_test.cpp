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

} // namespace
