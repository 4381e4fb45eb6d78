// A pattern match that runs past the script's slice goes on on a worker while the
// script steps aside: it gives the same results as a match that ends at once, and a
// pattern error still names the script's line.
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include <QTimer>

namespace {

struct PatternStepAsideTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
};

TEST_F(PatternStepAsideTest, ALongMatchGivesTheSameResultsAfterSteppingAside)
{
    // Every start before the last fails only after trying each split of the a's: a
    // few hundred milliseconds of matching, then a match at the end.
    const QByteArray subject = "local s = ('a'):rep(130) .. 'xab'\n";
    struct Case {
        QByteArray expression;
        QString value;
    };
    const Case cases[] = {
        {"table.concat({s:find('a*a*a*b')}, ',')", QStringLiteral("132,133")},
        {"table.concat({s:find('(a*)(a*)()a*b')}, ',')", QStringLiteral("132,133,a,,133")},
        {"table.concat({s:match('()a*a*a*()b')}, ',')", QStringLiteral("132,133")},
        {"(function() local t = {} for a, p in s:gmatch('(a*)a*a*()b') do t[#t + 1] = a .. p end "
         "return table.concat(t, ',') end)()",
         QStringLiteral("a133")},
        {"table.concat({s:gsub('(a*)a*a*()b', '<%0|%1|%2|%%>')}, ',')",
         QString(130, u'a') + QStringLiteral("x<ab|a|133|%>,1")},
        {"select(2, pcall(string.gsub, s, 'a*a*a*b', '%9'))", QStringLiteral("invalid capture index %9")},
        {"s:find('a*a*a*bq')", QStringLiteral("nil")},
    };
    int stepped_aside = 0;
    QTimer between_slices;
    QObject::connect(&between_slices, &QTimer::timeout, [&] {
        if (ctx().script.engine && ctx().script.engine->started_run_waiting())
            ++stepped_aside;
    });
    between_slices.start(0);
    for (const Case& c : cases) {
        stepped_aside = 0;
        const QString value = lua_value(ctx(), "(function() " + subject + " return " + c.expression + " end)()");
        EXPECT_TRUE(value.endsWith(c.value)) << c.expression.constData() << " gave " << value.toStdString();
        EXPECT_GT(stepped_aside, 0) << c.expression.constData() << ": the match ended within one slice";
    }
}

TEST_F(PatternStepAsideTest, APatternErrorFoundOnTheWorkerNamesTheScriptsLine)
{
    const QString error = script_error(ctx(), "local s = ('a'):rep(130) .. 'xab'\n"
                                              "s:gsub('a*a*a*b', '%x')");
    EXPECT_EQ(error, QStringLiteral("test.lua:2: invalid use of '%' in replacement string"));
}

} // namespace
