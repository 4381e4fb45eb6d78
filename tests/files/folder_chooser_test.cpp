/*
 * Tests FolderChooser over a temporary tree that holds several subfolders and one file. The
 * constructor settles on the nearest existing folder for the start path. items() lists an up-level
 * entry and then subfolders only. open_item moves down into a subfolder or back up.
 */
#include "files/folder_chooser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Collects the display texts in order for whole-list comparison.
QStringList texts(const std::vector<ListItem>& items)
{
    QStringList out;
    for (const ListItem& item : items)
        out << item.text;
    return out;
}

struct FolderChooserTest : ::testing::Test {
    // Builds nc with three subfolders, one of which has its own child, plus an empty file O1000.nc
    // that must not be listed.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"nc/mill", "nc/Lathe", "nc/router/old"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
        QFile f(dir.path() + "/nc/O1000.nc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString root() const { return dir.path() + "/"; }
    QTemporaryDir dir;
};

TEST_F(FolderChooserTest, ListsSubFoldersOnlyAndWalksDownAndUp)
{
    FolderChooser chooser(root() + "nc");
    EXPECT_EQ(chooser.folder(), root() + "nc/");
    // The file is left out, and Lathe sorts before mill, so the order ignores case. This puts
    // router at index 3.
    EXPECT_EQ(texts(chooser.items()), QStringList({"Up Level..", "Lathe", "mill", "router"}));
    chooser.open_item(3);
    EXPECT_EQ(chooser.folder(), root() + "nc/router/");
    EXPECT_EQ(texts(chooser.items()), QStringList({"Up Level..", "old"}));
    chooser.open_item(0);
    EXPECT_EQ(chooser.folder(), root() + "nc/");
    // An index past the end of the list is ignored.
    chooser.open_item(17); // no such item
    EXPECT_EQ(chooser.folder(), root() + "nc/");
}

// A missing folder falls back to its nearest existing ancestor, a file path gives the file's
// folder, and an empty start gives "/".
TEST_F(FolderChooserTest, StartsAtTheNearestFolderThatExists)
{
    struct Case {
        QString start;
        QString shown;
    } const cases[] = {
        {root() + "nc/mill/", root() + "nc/mill/"},
        {root() + "nc/gone/deeper/", root() + "nc/"},
        {root() + "nc/O1000.nc", root() + "nc/"},
        {QString(), "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        EXPECT_EQ(FolderChooser(c.start).folder(), c.shown);
    }
    // At the root there is nothing to go up to.
    FolderChooser at_root("/");
    // At "/", the first item is an ordinary folder, not an up-level entry.
    ASSERT_FALSE(at_root.items().empty());
    EXPECT_NE(at_root.items().front().kind, ListItemKind::UpLevel);
}

} // namespace
