/*
 * Checks the path helpers in both PathStyle values: Windows paths with backslashes, drives and
 * server shares, and POSIX paths with slashes. Each case table runs one helper over an input and a
 * style and compares the result with the expected text; the base field is used only by
 * complete_folder_path.
 */
#include "base/path_style.h"

#include <gtest/gtest.h>

namespace {

// Short names keep each case row on one line.
constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

struct PathCase {
    PathStyle style;
    QString in;
    QString base;
    QString out;
};

TEST(CompleteFolderPath, NamesGoUnderTheBaseAndFoldersGetADelimiter)
{
    // A relative name goes under the base with one delimiter between them, an empty base meaning
    // the root, so PROGS becomes \PROGS and LATHE under /srv/nc/ becomes /srv/nc/LATHE with no
    // doubled slash. An absolute path is kept as given, a bare drive gets its root delimiter, and
    // an empty name stays empty whatever the base.
    const PathCase cases[] = {
        {W, "PROGS", "", "\\PROGS"},
        {W, "C:\\NC", "", "C:\\NC"},
        {W, "C:\\NC\\", "", "C:\\NC\\"},
        {W, "D:\\NC\\LATHE\\", "", "D:\\NC\\LATHE\\"},
        {W, "LATHE", "D:\\NC", "D:\\NC\\LATHE"},
        {W, "C:", "", "C:\\"},
        {W, "", "C:\\", ""},
        {P, "PROGS", "", "/PROGS"},
        {P, "/nc/progs", "", "/nc/progs"},
        {P, "/nc/progs/", "", "/nc/progs/"},
        {P, "LATHE", "/srv/nc", "/srv/nc/LATHE"},
        {P, "LATHE", "/srv/nc/", "/srv/nc/LATHE"},
        {P, "", "/srv", ""},
        // A backslash is an ordinary character in a POSIX name.
        {P, "C:\\NC", "", "/C:\\NC"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(complete_folder_path(c.in, c.base, c.style), c.out) << c.in.toStdString();
}

TEST(ParentFolder, UpLevelStopsAtTheRoot)
{
    // The parent keeps its trailing delimiter, and a root, whether a drive, a lone backslash, / or
    // a server share, is its own parent. The doubled slash in /nc//progs/ counts as one.
    const PathCase cases[] = {
        {W, "C:\\NC\\PROGS\\", "", "C:\\NC\\"},
        {W, "C:\\NC\\", "", "C:\\"},
        {W, "C:\\", "", "C:\\"},
        {W, "\\", "", "\\"},
        {W, "\\NC\\", "", "\\"},
        {W, "\\\\server\\share\\NC\\", "", "\\\\server\\share\\"},
        {W, "\\\\server\\share\\", "", "\\\\server\\share\\"},
        {P, "/", "", "/"},
        {P, "/nc/", "", "/"},
        {P, "/nc/progs/", "", "/nc/"},
        {P, "/nc//progs/", "", "/nc/"},
        // A relative folder of one part has no parent to go to.
        {P, "nc/", "", "nc/"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(parent_folder(c.in, c.style), c.out) << c.in.toStdString();
}

TEST(ParentPath, IsTheParentWithoutDelimiterExceptAtTheRoot)
{
    // The same walk up as parent_folder, but the result loses its trailing delimiter unless it is
    // a root; /nc/progs without a trailing slash still gives /nc.
    const PathCase cases[] = {
        {W, "C:\\NC\\PROGS\\", "", "C:\\NC"},
        {W, "C:\\NC\\", "", "C:\\"},
        {W, "C:\\", "", "C:\\"},
        {P, "/nc/progs/", "", "/nc"},
        {P, "/nc/progs", "", "/nc"},
        {P, "/nc/", "", "/"},
        {P, "/", "", "/"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(parent_path(c.in, c.style), c.out) << c.in.toStdString();
}

TEST(WrapPath, PutsABlankAfterEveryDelimiterAndComesBackExactly)
{
    EXPECT_EQ(wrap_path("C:\\NC\\PROGS\\", W), "C:\\ NC\\ PROGS\\ ");
    EXPECT_EQ(wrap_path("/nc/progs/", P), "/ nc/ progs/ ");
    EXPECT_EQ(wrap_path("", P), "");
    // Unwrapping must undo wrapping exactly, even where blanks already follow a delimiter or, in
    // POSIX style, a backslash sits inside a name.
    const PathCase round_trips[] = {
        {W, "C:\\NC\\O1234.NC", "", ""},
        {P, "/nc/ two blanks /  x.nc", "", ""},
        {P, "/a/b\\c", "", ""},
    };
    for (const PathCase& c : round_trips)
        EXPECT_EQ(unwrap_path(wrap_path(c.in, c.style), c.style), c.in) << c.in.toStdString();
}

TEST(PathParts, SplitAtTheLastDelimiter)
{
    EXPECT_EQ(name_part("C:\\NC\\O1234.NC", W), "O1234.NC");
    EXPECT_EQ(folder_part("C:\\NC\\O1234.NC", W), "C:\\NC\\");
    // In Windows style the drive colon also ends the folder part, so C:O1 has the name O1.
    EXPECT_EQ(name_part("C:O1", W), "O1");
    EXPECT_EQ(name_part("/nc/O1234.nc", P), "O1234.nc");
    EXPECT_EQ(folder_part("/nc/O1234.nc", P), "/nc/");
    EXPECT_EQ(folder_part("O1234", P), "");

    // has_extension looks only at the name part, so a dot in a folder does not count.
    EXPECT_TRUE(has_extension("/nc/PART.TXT", P));
    EXPECT_FALSE(has_extension("/n.c/O1234", P));
    EXPECT_FALSE(has_extension("C:\\N.C\\O1234", W));
}

TEST(SamePath, CaseCountsOnlyInThePosixStyle)
{
    EXPECT_TRUE(same_path("C:\\NC\\", "c:\\nc\\", W));
    EXPECT_FALSE(same_path("/NC/", "/nc/", P));
    EXPECT_TRUE(same_path("/NC/", "/NC/", P));
    // held_folder_case gives upper case in Windows style, where case does not count, and leaves a
    // POSIX path as it is.
    EXPECT_EQ(held_folder_case("c:\\nc\\progs\\", W), "C:\\NC\\PROGS\\");
    EXPECT_EQ(held_folder_case("/srv/nc/Progs/", P), "/srv/nc/Progs/");
}

TEST(TrailingDelimiter, EmptyFolderIsTheRoot)
{
    // An empty folder becomes the root delimiter, and a delimiter already at the end is not
    // doubled.
    EXPECT_EQ(with_trailing_delimiter("", W), "\\");
    EXPECT_EQ(with_trailing_delimiter("", P), "/");
    EXPECT_EQ(with_trailing_delimiter("C:\\NC", W), "C:\\NC\\");
    EXPECT_EQ(with_trailing_delimiter("/nc/", P), "/nc/");
}

} // namespace
