/*
 * Tests the directory shortcuts kept as "description,path" values under [Dirs]. It checks how a
 * value is parsed, how the grid is loaded from and saved to the profile, how the editor commands
 * act on the selected grid row, and how the dropdown chooses a shortcut's folder. ShortcutsTest
 * wraps a TestApp whose context holds the shortcuts object, the profile path and a host that
 * records messages. The tests show that the grid is the working copy. list_items, the dropdown's
 * list, changes only when a save writes the grid back as Dir0..DirN.
 */
#include "config/directory_shortcuts.h"

#include "config/profile_file.h"
#include "support/file_faults.h"
#include "support/test_context.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(ShortcutValue, SplitsAtTheFirstCommaAndSkipsValuesWithout)
{
    // A value is split at its first comma only. Any later comma stays in the path, and an empty
    // description is still a shortcut.
    EXPECT_EQ(parse_shortcut_value("Work,D:\\NC"), (Shortcut{"Work", "D:\\NC"}));
    EXPECT_EQ(parse_shortcut_value("Work,D:\\NC,2"), (Shortcut{"Work", "D:\\NC,2"}));
    EXPECT_EQ(parse_shortcut_value(",/nc/"), (Shortcut{"", "/nc/"}));
    // Without a comma there is no shortcut, so an empty value is skipped too.
    EXPECT_EQ(parse_shortcut_value("Work D:\\NC"), std::nullopt);
    EXPECT_EQ(parse_shortcut_value(""), std::nullopt);
}

class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override { ctx().browser.window_shown = true; }

    AppContext& ctx() { return *app.ctx; }
    DirectoryShortcuts& sc() { return app.ctx->shortcuts; }
    // Reads a [Dirs] key from the file on disk, not from memory. An absent key reads as
    // "<missing>".
    QString ini(const QString& key) { return ProfileFile(ctx().ini_path()).read_string("Dirs", key, "<missing>"); }
    // Fills both editor fields, then adds a row from them.
    void add(const QString& description, const QString& path)
    {
        sc().description_field = description;
        sc().path_field = path;
        sc().add_grid_row();
    }
    QStringList descriptions() const
    {
        QStringList out;
        for (const Shortcut& s : app.ctx->shortcuts.grid)
            out << s.description;
        return out;
    }

    TestApp app;
};

TEST_F(ShortcutsTest, LoadTakesKeysInFileOrderAndSaveRenumbers)
{
    // Junk and Empty have no comma and are dropped. Dir7 comes before Dir3 in the grid because the
    // file order counts, not the key numbers.
    app.write_ini("[Dirs]\r\nDir0=Work,D:\\NC\r\nJunk=no comma here\r\nEmpty=\r\nDir7=Old,E:\\OLD\r\n"
                  "Dir3=Odd,D:\\NC,2\r\n[Mill]\r\nCommPort=1\r\n");
    sc().LoadDirectories();
    EXPECT_EQ(sc().grid, (std::vector<Shortcut>{{"Work", "D:\\NC"}, {"Old", "E:\\OLD"}, {"Odd", "D:\\NC,2"}}));
    EXPECT_EQ(sc().list_items, QStringList({"Work", "Old", "Odd"}));
    // No default folder yet: the home folder is listed, which is no shortcut's.
    EXPECT_TRUE(sc().dropdown_has_entry);
    EXPECT_EQ(sc().dropdown_text, QString());

    const unsigned long replacements = ctx().ini_cache.replacements();
    sc().save_shortcuts();
    // One save replaces the profile once, whatever the number of keys.
    EXPECT_EQ(ctx().ini_cache.replacements(), replacements + 1) << "one replace of the file";
    const ProfileFile file(ctx().ini_path());
    // Keys are renumbered from Dir0 in grid order, and the [Mill] section is kept.
    EXPECT_EQ(file.read_section_keys("Dirs"), QStringList({"Dir0", "Dir1", "Dir2"}));
    EXPECT_EQ(ini("Dir0"), "Work,D:\\NC");
    EXPECT_EQ(ini("Dir1"), "Old,E:\\OLD");
    EXPECT_EQ(ini("Dir2"), "Odd,D:\\NC,2");
    EXPECT_EQ(file.read_string("Mill", "CommPort", ""), "1");
    sc().LoadDirectories();
    EXPECT_EQ(sc().grid, (std::vector<Shortcut>{{"Work", "D:\\NC"}, {"Old", "E:\\OLD"}, {"Odd", "D:\\NC,2"}}));
}

TEST_F(ShortcutsTest, SaveKeepsTheGridOrderWhateverTheKeysWereCalled)
{
    app.write_ini("[Dirs]\r\nDir1=B,/b/\r\nDir0=A,/a/\r\nDir2=C,/c/\r\n");
    sc().LoadDirectories();
    EXPECT_EQ(descriptions(), QStringList({"B", "A", "C"}));
    sc().grid = {{"X", "/x/"}, {"Y", "/y/"}, {"Z", "/z/"}, {"W", "/w/"}};
    sc().save_shortcuts();
    EXPECT_EQ(descriptions(), QStringList({"X", "Y", "Z", "W"}));
    // Saving an empty grid removes every shortcut, and the list shown empties with it.
    sc().grid = {};
    sc().save_shortcuts();
    EXPECT_TRUE(sc().grid.empty());
    EXPECT_TRUE(sc().list_items.isEmpty());
}

TEST_F(ShortcutsTest, ASaveThatCannotBeWrittenKeepsEveryShortcut)
{
    const QByteArray before = "[Dirs]\r\nDir0=A,/a/\r\nDir1=B,/b/\r\n[Mill]\r\nCommPort=1\r\n";
    app.write_ini(before);
    sc().LoadDirectories();
    sc().grid = {{"C", "/c/"}, {"D", "/d/"}, {"E", "/e/"}};
    {
        // before is 52 bytes, so the limit is 56. The three new keys make the file 64 bytes, so
        // the save must fail. The limit ends at the closing brace.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 4);
        sc().save_shortcuts();
    }
    ASSERT_EQ(app.host.messages.size(), 1);
    EXPECT_EQ(sc().grid.size(), 3u) << "the grid keeps what was not saved";
    EXPECT_EQ(app.read_ini(), before) << "not one key of the save reached the file";
}

TEST_F(ShortcutsTest, AddCompletesThePathAndDropsRowsWithAnEmptyField)
{
    // An empty description is refused with a message, and nothing is added.
    add("", "/nc/");
    EXPECT_EQ(app.host.messages, QStringList({"Need Description and Path\r\n"}));
    EXPECT_TRUE(sc().grid.empty());

    // Adding drops rows with an empty description or path. The selection on "Mid" moves from index
    // 2 to 1 as a result.
    sc().grid = {{"Keep", "/keep/"}, {"", "/nodesc/"}, {"Mid", "/mid/"}, {"NoPath", ""}};
    sc().select_grid_row(2);
    add("Lathe", "LATHE");
    // A path without a leading slash gets one, giving "LATHE" → "/LATHE". A full path such as
    // "/srv/nc/lathe/" is kept as given.
    EXPECT_EQ(sc().path_field, "/LATHE");
    EXPECT_EQ(sc().grid, (std::vector<Shortcut>{{"Keep", "/keep/"}, {"Mid", "/mid/"}, {"Lathe", "/LATHE"}}));
    EXPECT_EQ(sc().selected_row, 1); // still on "Mid"

    add("Full", "/srv/nc/lathe/");
    EXPECT_EQ(sc().grid.back(), (Shortcut{"Full", "/srv/nc/lathe/"}));
}

TEST_F(ShortcutsTest, ACommaInADescriptionIsRefused)
{
    // A comma in a description is refused, both on add and on edit. A comma in the path is
    // allowed, because a value splits at its first comma.
    add("Lathe, left", "/nc/");
    EXPECT_TRUE(sc().grid.empty());
    ASSERT_EQ(app.host.messages.size(), 1);
    EXPECT_TRUE(app.host.messages[0].startsWith("Description Cannot Contain a Comma"));

    add("Lathe", "/nc/a,b/");
    sc().select_grid_row(0);
    sc().description_field = "Lathe, right";
    sc().edit_grid_row();
    EXPECT_EQ(sc().grid.front(), (Shortcut{"Lathe", "/nc/a,b/"}));
    EXPECT_EQ(app.host.messages.size(), 2);
}

TEST_F(ShortcutsTest, EditRemoveUpAndDownWorkOnTheSelectedRow)
{
    sc().grid = {{"A", "/a/"}, {"B", "/b/"}, {"C", "/c/"}};
    sc().edit_grid_row(); // nothing selected
    sc().remove_grid_row();
    sc().move_grid_row_up();
    EXPECT_EQ(descriptions(), QStringList({"A", "B", "C"}));

    sc().select_grid_row(0);
    EXPECT_EQ(sc().description_field, "A");
    EXPECT_EQ(sc().path_field, "/a/");
    // Moving the first row up, or the last one down, changes nothing. Moves carry the selection
    // with the row.
    sc().move_grid_row_up();
    EXPECT_EQ(descriptions(), QStringList({"A", "B", "C"}));
    sc().move_grid_row_down();
    EXPECT_EQ(descriptions(), QStringList({"B", "A", "C"}));
    EXPECT_EQ(sc().selected_row, 1);
    sc().move_grid_row_down();
    sc().move_grid_row_down();
    EXPECT_EQ(descriptions(), QStringList({"B", "C", "A"}));
    EXPECT_EQ(sc().selected_row, 2);

    sc().description_field = "Z";
    sc().path_field = "relative"; // edited as typed
    sc().edit_grid_row();
    EXPECT_EQ(sc().grid.back(), (Shortcut{"Z", "relative"}));

    // Removing the selected last row moves the selection to the new last row.
    sc().remove_grid_row();
    EXPECT_EQ(descriptions(), QStringList({"B", "C"}));
    EXPECT_EQ(sc().selected_row, 1);
}

TEST_F(ShortcutsTest, CloseKeepsUnsavedChangesOutOfTheListUntilSave)
{
    app.write_ini("[Dirs]\r\nDir0=A,/a/\r\nDir1=B,/b/\r\n");
    sc().LoadDirectories();
    sc().open_shortcut_editor();
    sc().select_grid_row(0);
    sc().remove_grid_row();
    // Closing without saving keeps the removal in the grid, but neither the dropdown list nor the
    // file changes.
    sc().close_shortcut_editor();
    EXPECT_FALSE(sc().editor_visible);
    EXPECT_EQ(sc().list_items, QStringList({"A", "B"}));
    EXPECT_EQ(descriptions(), QStringList({"B"}));
    EXPECT_EQ(ini("Dir1"), "B,/b/");

    sc().open_shortcut_editor();
    // Saving leaves the editor open. It updates the list and renumbers, so B becomes Dir0 and Dir1
    // disappears.
    sc().save_shortcuts();
    EXPECT_TRUE(sc().editor_visible);
    EXPECT_EQ(sc().list_items, QStringList({"B"}));
    EXPECT_EQ(ini("Dir0"), "B,/b/");
    EXPECT_EQ(ini("Dir1"), "<missing>");
}

TEST_F(ShortcutsTest, ChoosingAShortcutListsItsFolderTheFirstOfTwins)
{
    const QString lathe = app.data_path("lathe/");
    const QString mill = app.data_path("mill/");
    QDir().mkpath(lathe);
    QDir().mkpath(mill);
    ctx().panel.default_dir = mill;
    app.write_ini(("[Dirs]\r\nDir0=Twin," + lathe + "\r\nDir1=Twin," + mill + "\r\nDir2=Home,\r\n").toUtf8());
    sc().LoadDirectories();
    EXPECT_EQ(ctx().current_folder, mill);
    // The dropdown shows the shortcut whose path equals the listed folder.
    EXPECT_EQ(sc().dropdown_text, "Twin"); // the mill folder is the second twin's

    sc().open_shortcut_list();
    EXPECT_TRUE(sc().list_visible);
    sc().pick_shortcut_item(1);
    EXPECT_EQ(ctx().current_folder, mill); // a single click only selects
    // Item 1 is the mill twin, yet the lathe folder is listed. A choice goes by description, and
    // the first shortcut with that description wins.
    sc().choose_picked_shortcut();
    EXPECT_FALSE(sc().list_visible);
    EXPECT_EQ(ctx().current_folder, lathe);
    EXPECT_EQ(app.host.caption, "Velmora " + lathe);

    ctx().browser.list_folder(lathe);
    sc().pick_shortcut_item(2);
    sc().choose_picked_shortcut();
    EXPECT_EQ(sc().dropdown_text, "Home");
    EXPECT_EQ(ctx().current_folder, mill); // an empty path means the default folder

    // With a name that matches no shortcut, going to it leaves the folder that was listed.
    sc().show_shortcut_name("Nobody");
    ctx().browser.list_folder(lathe);
    sc().go_to_shortcut();
    EXPECT_EQ(ctx().current_folder, lathe);
}

TEST_F(ShortcutsTest, NewDirTakesTheChosenFolder)
{
    sc().path_field = "/old/";
    QString chosen;
    // The handler answers in place of a folder dialog. It gets the current path as the start and
    // replies through set_path_folder. An empty reply leaves the path unchanged.
    QObject::connect(&sc(), &DirectoryShortcuts::path_folder_wanted, &sc(), [&](const QString& start) {
        EXPECT_EQ(start, "/old/");
        sc().set_path_folder(chosen);
    });
    sc().choose_path_folder();
    EXPECT_EQ(sc().path_field, "/old/");
    chosen = QStringLiteral("/srv/nc/");
    sc().choose_path_folder();
    EXPECT_EQ(sc().path_field, "/srv/nc/");
}

} // namespace
