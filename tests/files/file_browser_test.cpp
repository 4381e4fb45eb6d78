/*
 * Tests FileBrowser against a TestApp context and a temporary folder tree. list_folder fills
 * items() with an up-level entry, then folders, then files. filter_changed narrows that list using
 * the panel settings. Clicks, double clicks, long taps and ctrl-click releases move
 * current_folder, load a file into the document or open the delete panel. The fixture marks the
 * window as shown, because listing is skipped until then, and it builds every path from root. The
 * free functions file_detail, system_parent_folder and find_shortcut_row are also checked directly
 * against fixed inputs.
 */
#include "files/file_browser.h"

#include "base/message_box.h"
#include "files/file_error.h"
#include "support/test_context.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh TestApp and its own temporary tree, so nothing listed, selected or loaded
// carries over between tests.
class FileBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this flag, list_folder only records the folder and leaves items() empty (see
        // NothingIsListedBeforeTheWindowIsShown).
        app.ctx->browser.window_shown = true;
        // The trailing slash lets root + rel name a path inside the tree, and it matches the
        // slash-ended form that current_folder takes after listing.
        root = tree.path() + "/";
    }

    AppContext& ctx() { return *app.ctx; }
    FileBrowser& browser() { return app.ctx->browser; }

    // The default content is one CRLF-ended line. A failed ASSERT here returns only from this
    // helper, and the test itself goes on.
    void make_file(const QString& rel, const QByteArray& content = "G0 X0\r\n")
    {
        QFile f(root + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // mkpath creates every missing level, so "NC/PROGS" needs one call.
    void make_folder(const QString& rel) { ASSERT_TRUE(QDir().mkpath(root + rel)); }

    // Returns the displayed texts in list order, so a whole listing can be compared in one
    // expectation.
    QStringList texts() const
    {
        QStringList out;
        for (const ListItem& i : app.ctx->browser.items())
            out << i.text;
        return out;
    }
    // Returns the first item whose text matches exactly, or -1. Tests pass the result straight to
    // item_click.
    int index_of(const QString& text) const
    {
        const auto& items = app.ctx->browser.items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text)
                return static_cast<int>(i);
        return -1;
    }

    TestApp app;
    QTemporaryDir tree;
    QString root;
};

// Folders sort before files whatever their names are. "alpha" lands before "Zeta", so letter case
// does not decide the order. "A.NC" and "a.nc" differ only in case, and both are listed.
TEST_F(FileBrowserTest, ListsUpLevelThenFoldersThenFilesEachSortedByName)
{
    make_folder("Zeta");
    make_folder("alpha");
    make_folder("12sub");
    make_file("b.nc");
    make_file("a.nc");
    make_file("A.NC");
    make_file("O1234.NC", QByteArray(1234, 'x'));
    make_file("_x.txt");

    browser().list_folder(root);

    EXPECT_EQ(texts(), QStringList({"Up Level..", "12sub", "alpha", "Zeta", "A.NC", "a.nc", "b.nc", "O1234.NC", "_x.txt"}));
    const auto& items = browser().items();
    EXPECT_EQ(items[0].kind, ListItemKind::UpLevel);
    EXPECT_EQ(items[1].kind, ListItemKind::Folder);
    EXPECT_TRUE(items[1].detail.isEmpty());
    const ListItem& program = items[static_cast<size_t>(index_of("O1234.NC"))];
    EXPECT_EQ(program.kind, ListItemKind::File);
    // The file was just written, so its detail is its byte count in brackets plus today's short
    // date in the system locale.
    EXPECT_EQ(program.detail, file_detail(1234, QDate::currentDate(), QLocale::system()));
    // The window caption is built from the application name followed by the listed folder.
    EXPECT_EQ(app.host.caption, "Velmora " + root);
    // The save panel's folder label follows each listing and is wrapped in POSIX style.
    EXPECT_EQ(ctx().files.save_panel.folder_label, wrap_path(root, PathStyle::Posix));
}

TEST(FileDetail, IsSizeInBracketsAndTheShortDate)
{
    // A fixed locale makes the expected short date known, whatever the machine's own settings are.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(file_detail(1234, QDate(2024, 3, 5), us), "(1234) " + us.toString(QDate(2024, 3, 5), QLocale::ShortFormat));
    // A zero size is still printed, as "(0) ".
    EXPECT_TRUE(file_detail(0, QDate(2024, 3, 5), us).startsWith("(0) "));
}

TEST_F(FileBrowserTest, FilterNarrowsFoldersAndFiles)
{
    make_folder("P12");
    make_folder("P34");
    make_file("O12.nc");
    make_file("O12.txt");
    make_file("O34.NC");
    make_file("README");
    browser().list_folder(root);

    // Filter "12" keeps only names containing 12. Folders are filtered too, so P34, O34.NC and
    // README all drop out.
    browser().filter_changed("12");
    EXPECT_EQ(texts(), QStringList({"Up Level..", "P12", "O12.nc", "O12.txt"}));

    // With filter_files on and default_ext ".nc", files must also end in .nc, while the folder P12
    // still only needs to contain 12.
    ctx().panel.default_ext = ".nc";
    ctx().panel.filter_files = true;
    browser().filter_changed("12");
    EXPECT_EQ(texts(), QStringList({"Up Level..", "P12", "O12.nc"}));

    // An extension in the filter wins over the default extension.
    browser().filter_changed(".txt");
    EXPECT_EQ(texts(), QStringList({"Up Level..", "O12.txt"}));

    // Letter case is ignored when selecting names; files keep their own spelling.
    browser().clear_filter();
    // filter_files is still on, so the cleared filter lists only .nc files. O34.NC qualifies
    // because the extension match ignores case.
    EXPECT_EQ(texts(), QStringList({"Up Level..", "P12", "P34", "O12.nc", "O34.NC"}));

    // With filter_files off, the filter button relists everything, including README, which has no
    // extension.
    ctx().panel.filter_files = false;
    browser().filter_button_click();
    EXPECT_EQ(texts(), QStringList({"Up Level..", "P12", "P34", "O12.nc", "O12.txt", "O34.NC", "README"}));
}

TEST_F(FileBrowserTest, MissingFolderListsOnlyUpLevel)
{
    // A folder that does not exist still becomes current, gains a trailing slash, and shows only
    // the up-level entry.
    browser().list_folder(root + "nowhere");
    EXPECT_EQ(texts(), QStringList({"Up Level.."}));
    EXPECT_EQ(ctx().current_folder, root + "nowhere/");
}

TEST_F(FileBrowserTest, NothingIsListedBeforeTheWindowIsShown)
{
    make_file("a.nc");
    ctx().browser.window_shown = false;
    browser().list_folder(root);
    // The folder is stored even though the window is hidden.
    EXPECT_EQ(ctx().current_folder, root);
    EXPECT_TRUE(browser().items().empty());
}

TEST_F(FileBrowserTest, UpLevelStaysAtTheRootAndGoesUpOneLevelBelowIt)
{
    // At "/" the up-level click has nowhere to go, so the folder stays "/" and the caption shows
    // the bare application name.
    browser().list_folder("/");
    browser().item_click(0);
    EXPECT_EQ(ctx().current_folder, "/");
    EXPECT_EQ(app.host.caption, "Velmora");

    make_folder("NC/PROGS");
    browser().list_folder(root + "NC/PROGS");
    // A single click goes up by trimming the last segment of the path string: NC/PROGS/ becomes
    // NC/.
    browser().item_click(0);
    EXPECT_EQ(ctx().current_folder, root + "NC/");

    // The open path (double click on the up-level entry) asks the system.
    browser().list_folder(root + "NC/PROGS/");
    // system_parent_folder returns the parent without a trailing slash, yet current_folder ends in
    // one after open_list_item.
    EXPECT_EQ(system_parent_folder(ctx().current_folder), root + "NC");
    browser().open_list_item(0);
    EXPECT_EQ(ctx().current_folder, root + "NC/");
    // The parent of the file system root is the root itself.
    EXPECT_EQ(system_parent_folder("/"), "/");
}

TEST_F(FileBrowserTest, OpeningUpLevelOfAMissingFolderReportsAndKeepsTheList)
{
    browser().list_folder(root + "gone/");
    // The system lookup throws FileError for a folder that does not exist.
    EXPECT_THROW(system_parent_folder(ctx().current_folder), FileError);

    // item_click trims the path without touching the disk, so it succeeds even for a missing
    // folder.
    browser().item_click(0);
    // The click already went up (no system needed); go back and double-click instead.
    EXPECT_EQ(ctx().current_folder, root);
    browser().list_folder(root + "gone/");
    // The failing open leaves both current_folder and the listing exactly as they were.
    EXPECT_THROW(browser().open_list_item(0), FileError);
    EXPECT_EQ(ctx().current_folder, root + "gone/");
    EXPECT_EQ(texts(), QStringList({"Up Level.."}));
}

TEST_F(FileBrowserTest, ClickEntersAFolderAndDoubleClickDoesNothingMore)
{
    make_folder("NC/DEEP");
    browser().list_folder(root);
    // Entering a folder clears the last clicked item, so the following double_click has nothing to
    // open.
    browser().item_click(index_of("NC"));
    EXPECT_EQ(ctx().current_folder, root + "NC/");
    EXPECT_EQ(browser().last_clicked_item(), nullptr);
    browser().double_click();
    EXPECT_EQ(ctx().current_folder, root + "NC/");
}

TEST_F(FileBrowserTest, DoubleClickOnAFileLoadsItUnderItsExactName)
{
    make_file("O1234.NC", "%\r\nO1234\r\nG0 X1\r\n%\r\n");
    browser().list_folder(root);
    const int i = index_of("O1234.NC");
    browser().item_click(i);
    // line_count() stays 0 until the double click.
    EXPECT_EQ(ctx().document.line_count(), 0); // a click loads nothing
    EXPECT_EQ(browser().selected_file_path(), root + "O1234.NC");
    browser().double_click();
    EXPECT_EQ(ctx().document.line_count(), 4);
    EXPECT_EQ(ctx().document.line_text(2), "O1234");
    // Both the document and the host keep the file's exact spelling, "O1234.NC".
    EXPECT_EQ(ctx().document.file_path(), root + "O1234.NC");
    EXPECT_EQ(app.host.file_name, root + "O1234.NC");
    EXPECT_EQ(browser().selected_index(), i);
}

TEST_F(FileBrowserTest, SelectedFilePathIsEmptyUnlessAFileWasClicked)
{
    make_folder("NC");
    make_file("a.nc");
    browser().list_folder(root);
    // Listing a folder selects nothing, so there is no file path and a long tap opens no panel.
    EXPECT_EQ(browser().selected_file_path(), "");
    browser().long_tap(); // nothing selected: no panel
    EXPECT_FALSE(ctx().files.delete_panel.visible);
}

TEST_F(FileBrowserTest, LongTapOnAFolderOffersNoFile)
{
    make_folder("NC");
    make_file("a.nc");
    browser().list_folder(root);
    browser().item_click(index_of("a.nc"));
    // Pressing long on the folder selects it without a click.
    browser().select(index_of("NC"));
    EXPECT_EQ(browser().selected_file_path(), "");
    // The long tap still opens the panel, but with an empty path.
    browser().long_tap();
    EXPECT_TRUE(ctx().files.delete_panel.visible);
    EXPECT_EQ(ctx().files.delete_panel.path, "");
    // Deleting with an empty path shows "No File Selected", keeps the panel open and removes
    // nothing.
    ctx().files.delete_from_panel();
    EXPECT_EQ(app.host.messages, QStringList({"No File Selected"}));
    EXPECT_TRUE(ctx().files.delete_panel.visible);
    EXPECT_TRUE(QFile::exists(root + "a.nc"));
}

TEST_F(FileBrowserTest, LongTapAndCtrlClickOfferTheSelectedFileForDeletion)
{
    make_file("a.nc");
    make_file("b.nc");
    browser().list_folder(root);

    // Before any click there is nothing to offer, so no panel opens.
    browser().ctrl_click_release(); // nothing clicked yet
    EXPECT_FALSE(ctx().files.delete_panel.visible);

    browser().item_click(index_of("a.nc"));
    browser().long_tap();
    EXPECT_TRUE(ctx().files.delete_panel.visible);
    EXPECT_EQ(ctx().files.delete_panel.path, root + "a.nc");
    // While the delete panel is open the editor cannot be edited.
    EXPECT_FALSE(app.host.editor_editable);

    // With the panel open a click on another file changes what Delete removes,
    // and a double click does nothing.
    browser().item_click(index_of("b.nc"));
    EXPECT_EQ(ctx().files.delete_panel.path, root + "b.nc");
    browser().double_click();
    EXPECT_EQ(ctx().document.line_count(), 0);

    // After cancelling, a ctrl-click release on the clicked file reopens the panel for that file.
    ctx().files.cancel_delete_panel();
    browser().item_click(index_of("a.nc"));
    browser().ctrl_click_release();
    EXPECT_TRUE(ctx().files.delete_panel.visible);
    EXPECT_EQ(ctx().files.delete_panel.path, root + "a.nc");
}

TEST_F(FileBrowserTest, GoToFolderShowsTheMatchingShortcutAndKeepsCase)
{
    make_folder("NC");
    make_file("NC/O1.nc");
    auto& sc = ctx().shortcuts;
    // Grid rows pair a shortcut name with a folder path. Two rows hold root + "NC/", and "Bare"
    // lacks the trailing slash.
    sc.grid = {{"Bare", root + "NC"}, {"Lathe", root + "NC/"}, {"Second", root + "NC/"}, {"Gone", root + "OLD/"}};

    // The dropdown shows "Lathe", the first row whose path matches exactly. "Bare" does not match
    // and "Second" is never reached, and the folder is listed.
    browser().go_to_folder(root + "NC/");
    EXPECT_EQ(sc.dropdown_text, "Lathe");
    EXPECT_TRUE(sc.dropdown_has_entry);
    EXPECT_EQ(ctx().current_folder, root + "NC/");
    EXPECT_EQ(texts(), QStringList({"Up Level..", "O1.nc"}));

    // Names are case-sensitive: another spelling is another folder, listed as typed.
    browser().go_to_folder(root + "nc/");
    EXPECT_EQ(sc.dropdown_text, "");
    EXPECT_EQ(ctx().current_folder, root + "nc/");
    EXPECT_EQ(texts(), QStringList({"Up Level.."}));

    // A shortcut to a missing folder is shown, and the list stays where it was.
    browser().go_to_folder(root + "NC");
    EXPECT_EQ(sc.dropdown_text, "Bare");
    EXPECT_EQ(ctx().current_folder, root + "NC/");
    // "Gone" points at a folder that does not exist, so the dropdown shows it while current_folder
    // stays NC/.
    browser().go_to_folder(root + "OLD/");
    EXPECT_EQ(sc.dropdown_text, "Gone");
    EXPECT_EQ(ctx().current_folder, root + "NC/");

    // Without a matching shortcut the folder is listed unchecked.
    browser().go_to_folder(root + "OLD");
    EXPECT_EQ(sc.dropdown_text, "");
    EXPECT_EQ(ctx().current_folder, root + "OLD/");

    // An empty path changes nothing.
    browser().go_to_folder("");
    EXPECT_EQ(ctx().current_folder, root + "OLD/");
}

TEST(FindShortcutRow, MatchesCompletedPathsPerStyle)
{
    // In Windows style, names compare without case and the first match wins. So "c:\nc\" hits row
    // 1 before the "Twin" row, and "c:\nc" hits "Bare".
    const std::vector<Shortcut> windows = {{"Bare", "C:\\NC"}, {"Full", "C:\\NC\\"}, {"Twin", "c:\\nc\\"}};
    EXPECT_EQ(find_shortcut_row(windows, "c:\\nc\\", PathStyle::Windows), 1);
    EXPECT_EQ(find_shortcut_row(windows, "c:\\nc", PathStyle::Windows), 0);
    EXPECT_EQ(find_shortcut_row(windows, "D:\\NC\\", PathStyle::Windows), -1);

    // In POSIX style, case counts, so "/srv/nc/" matches only "Lower". A row holding just "PROGS"
    // is matched by "/PROGS", and an empty list gives -1.
    const std::vector<Shortcut> posix = {{"Bare", "/srv/NC"}, {"Full", "/srv/NC/"}, {"Lower", "/srv/nc/"}, {"Name", "PROGS"}};
    EXPECT_EQ(find_shortcut_row(posix, "/srv/nc/", PathStyle::Posix), 2);
    EXPECT_EQ(find_shortcut_row(posix, "/srv/NC/", PathStyle::Posix), 1);
    EXPECT_EQ(find_shortcut_row(posix, "/PROGS", PathStyle::Posix), 3);
    EXPECT_EQ(find_shortcut_row({}, "/srv/NC/", PathStyle::Posix), -1);
}

} // namespace
