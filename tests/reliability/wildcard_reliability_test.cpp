// Masks found by fuzzing the wildcard matcher against a plain reading of its rules.
#include "files/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    QString mask;
    QString name;
    bool matches;
};

// "." followed only by "*" may stand for a missing extension at the end of a name, but
// only a leading "*" lets a mask take every name: ".*" and "." want a name that starts
// with ".".
TEST(WildcardReliability, MaskWithoutLeadingStarDoesNotMatchEverything)
{
    const MatchCase cases[] = {
        {".*", "***", false},
        {".*", "O1234.NC", false},
        {".*", ".profile", true},
        {".", "abc", false},
        {".**", "abc", false},
        {"*.*", "abc", true},
        {"**.**", "abc", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(wildcard_match(c.mask, c.name), c.matches) << c.mask.toStdString() << " / " << c.name.toStdString();
}

} // namespace
