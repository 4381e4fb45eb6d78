/*
 * Tests the mask helpers that turn filter text into wildcard masks, and the matcher that applies
 * them. filter_mask turns typed filter text into the mask used for folders. file_mask derives the
 * mask for files from that result, the filter, the default extension and the filter_files flag.
 * wildcard_match then applies a mask to one file name. The tests are table-driven.
 */
#include "files/file_masks.h"
#include "files/wildcard.h"

#include <gtest/gtest.h>

namespace {

// One row holds: the typed filter, the expected folder mask, and the expected file masks with
// filter_files off and on.
struct MaskRow {
    QString filter;
    QString folder_mask;
    QString files_off;
    QString files_on;
};

TEST(FileMasks, FollowTheMaskTableWithDefaultExtensionNc)
{
    // For example, "12" gives "*12*" for folders and keeps it for files with the flag off. With
    // the flag on, the default ".nc" is added, giving "*12*.nc". A filter with its own extension,
    // such as ".txt", keeps that extension, and "ab.c" gets a star on each part: "*ab*.c*".
    const MaskRow table[] = {
        {"", "*.*", "*.*", "*.nc"},
        {"12", "*12*", "*12*", "*12*.nc"},
        {".txt", "*.txt", "*.txt", "*.txt"},
        {"ab.*", "*ab.*", "*ab*.*", "*ab*.nc"},
        {"ab.c", "*ab.c*", "*ab*.c*", "*ab*.c*"},
        {"*", "*", "*", "*.nc"},
    };
    for (const MaskRow& r : table) {
        const QString m = filter_mask(r.filter);
        EXPECT_EQ(m, r.folder_mask) << r.filter.toStdString();
        EXPECT_EQ(file_mask(m, r.filter, ".nc", false), r.files_off) << r.filter.toStdString();
        EXPECT_EQ(file_mask(m, r.filter, ".nc", true), r.files_on) << r.filter.toStdString();
    }
}

TEST(FileMasks, EmptyDefaultExtension)
{
    // Filtering by an empty extension lists no file at all.
    EXPECT_EQ(file_mask(filter_mask(""), "", "", true), "");
    EXPECT_EQ(file_mask(filter_mask("12"), "12", "", true), "*12*");
    // A run of three stars becomes two.
    EXPECT_EQ(filter_mask("***"), "**");
}

struct MatchCase {
    QString mask;
    QString name;
    bool matches;
};

TEST(WildcardMatch, MatchesLikeTheWindowsDirectorySearch)
{
    // Matching ignores case, including for non-ASCII letters such as Ä and ä. "*.*" also matches
    // names with no dot, and each ? stands for exactly one character.
    const MatchCase cases[] = {
        {"*.*", "O1234.NC", true},
        {"*.*", "README", true},
        {"*.*", ".profile", true},
        {"*", "anything.at.all", true},
        {"*.nc", "O1234.NC", true},
        {"*.nc", "o1234.nc", true},
        {"*.nc", "O1234.NCX", false},
        {"*.nc", "O1234nc", false},
        {"*12*", "A12B.TXT", true},
        {"*12*", "A1B2.TXT", false},
        {"*12*.nc", "P120.NC", true},
        {"*12*.nc", "P120.TXT", false},
        {"*ab*.*", "xab", true},
        {"*ab*.*", "XAB.C", true},
        {"*ab.*", "cab", true},
        {"*ab*.c*", "ab.cpp", true},
        {"*ab*.c*", "ab.txt", false},
        {"O????.NC", "O1234.nc", true},
        {"O????.NC", "O123.nc", false},
        {"*.txt", "a.b.txt", true},
        {"", "O1234.NC", false},
        {"*Ä*", "bär", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(wildcard_match(c.mask, c.name), c.matches) << c.mask.toStdString() << " / " << c.name.toStdString();
}

} // namespace
