/*
 * GUI tests for the shortcut editor. Each test starts a window on a small settings file and makes
 * nc/lathe and nc/mill in its temporary folder. The tests open the editor through the top bar and
 * the settings panel, type descriptions on the on-screen keyboard, and then check the grid rows,
 * the message boxes, the saved Dirs entries and the file column's drop-down.
 */
#include "config/profile_file.h"
#include "gui/file_column.h"
#include "gui/touch_screen.h"
#include "gui/floating_list.h"
#include "gui/settings_window_support.h"
#include "gui/shortcut_chooser.h"
#include "gui/shortcut_editor.h"
#include "gui/top_bar.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {

struct ShortcutsGui : ::testing::Test {
    void SetUp() override
    {
        shown = std::make_unique<SettingsWindow>("[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommBaudRate=9600\r\n",
                                                 QSize(1280, 800));
        device = touch_screen();
        // The trailing slash lets paths be built as root + "lathe/", the form the chooser puts in
        // the path field.
        root = shown->folder.path() + str("/nc/");
        // mkpath also creates nc/ itself, so the chooser at root shows Up Level.. plus exactly
        // these two folders.
        for (const char* sub : {"lathe", "mill"})
            QDir(root).mkpath(str(sub));
    }
    void TearDown() override { shown.reset(); }

    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    ShortcutEditor& editor() { return *window().shortcut_editor(); }
    KeyboardDock& keyboard() { return window().keyboard_dock(); }
    // Each row becomes "description,path", the same form the Dir keys are saved in, for example
    // "LATHE,<root>lathe/".
    QStringList rows()
    {
        QStringList out;
        QTableWidget* grid = editor().grid();
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 0)->text() + str(",") + grid->item(r, 1)->text();
        return out;
    }
    void click_row(int row)
    {
        QTableWidget* grid = editor().grid();
        // Clicks the centre of the row's first cell in viewport coordinates, which makes that row
        // current.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    void type_description(std::vector<const char*> keys)
    {
        // Both the widget and the context's copy are cleared, so the field afterwards holds only
        // the keys pressed here, for example "MILL" and not "LATHEMILL".
        editor().description_field()->clear();
        ctx().shortcuts.description_field.clear();
        // A touch tap, not a mouse click, is used; the next line checks that the tap brought up
        // the on-screen keyboard.
        tap(device, editor().description_field());
        ASSERT_TRUE(keyboard().view()->isVisible());
        press_keys(keyboard(), keys);
    }
    void open_editor()
    {
        tap(device, window().top_bar()->settings_button());
        // The Shortcuts button is clicked only once the panel has fully slid in.
        ASSERT_TRUE(slid_in(window()));
        QTest::mouseClick(window().settings_panel()->shortcuts_button(), Qt::LeftButton);
        ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::ShortcutEditor));
    }

    std::unique_ptr<SettingsWindow> shown;
    QPointingDevice* device = nullptr;
    QString root;
};

TEST_F(ShortcutsGui, AddMoveRemoveSaveAndGoToAShortcut)
{
    open_editor();
    EXPECT_EQ(editor().grid()->horizontalHeaderItem(0)->text(), str("Description"));
    EXPECT_EQ(editor().grid()->horizontalHeaderItem(1)->text(), str("Link to Path"));

    // Add with an empty description says what is missing and adds nothing.
    {
        // The Ok answer closes the box; seen and text show that a box came up and what it said,
        // including its trailing CRLF.
        BoxAnswerer ok(QMessageBox::Ok);
        QTest::mouseClick(editor().button(str("Add")), Qt::LeftButton);
        ASSERT_TRUE(ok.seen);
        EXPECT_EQ(ok.text, str("Need Description and Path\r\n"));
        EXPECT_TRUE(rows().isEmpty());
    }

    // The description on the keyboard, the path through Browse... in the touch chooser.
    type_description({"L", "A", "T", "H", "E"});
    EXPECT_EQ(keyboard().model().target(), keyboard_target::shortcut_description);
    EXPECT_EQ(editor().description_field()->text(), str("LATHE"));
    QTest::keyClicks(editor().path_field(), root);
    // The chooser opens on the folder typed in the path field, so item 0 is Up Level.. and item 1
    // is lathe/. Selecting it and pressing Select sets the path field to root + "lathe/".
    FolderChooserDriver pick([](FolderChooserDialog& d) {
        QListWidget* list = d.list();
        ASSERT_EQ(list->count(), 3); // Up Level.., lathe/, mill/
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTest::mouseClick(d.select_button(), Qt::LeftButton);
    });
    QTest::mouseClick(editor().button(str("Browse...")), Qt::LeftButton);
    ASSERT_TRUE(pick.seen);
    EXPECT_EQ(editor().path_field()->text(), root + str("lathe/"));
    QTest::mouseClick(editor().button(str("Add")), Qt::LeftButton);

    type_description({"M", "I", "L", "L"});
    // Selecting all first makes the typed path replace the old one instead of being appended to
    // it.
    editor().path_field()->selectAll();
    QTest::keyClicks(editor().path_field(), root + str("mill/"));
    QTest::mouseClick(editor().button(str("Add")), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList({str("LATHE,") + root + str("lathe/"), str("MILL,") + root + str("mill/")}));

    // Down on the last row changes nothing; Up moves the selected row and its selection.
    click_row(1);
    // Row 1, MILL, is the last row, so Down leaves it in place. Up then swaps it with LATHE and
    // keeps it current, now at row 0.
    QTest::mouseClick(editor().down_button(), Qt::LeftButton);
    QTest::mouseClick(editor().up_button(), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList({str("MILL,") + root + str("mill/"), str("LATHE,") + root + str("lathe/")}));
    EXPECT_EQ(editor().grid()->currentRow(), 0);

    QTest::mouseClick(editor().button(str("Save")), Qt::LeftButton);
    // Save writes the rows in grid order as Dir0 and Dir1 in the Dirs section of the window's ini
    // file.
    const ProfileFile ini(ctx().ini_path());
    EXPECT_EQ(ini.read_section_keys(str("Dirs")), QStringList({str("Dir0"), str("Dir1")}));
    EXPECT_EQ(ini.read_string(str("Dirs"), str("Dir0"), QString()), str("MILL,") + root + str("mill/"));
    EXPECT_TRUE(window().overlays().panel_visible(PanelSlot::ShortcutEditor)) << "Save keeps the editor open";

    // Remove, then Close: the chooser keeps the saved shortcuts until the next Save.
    click_row(0);
    QTest::mouseClick(editor().button(str("Remove")), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList({str("LATHE,") + root + str("lathe/")}));
    QTest::mouseClick(editor().button(str("Close")), Qt::LeftButton);
    EXPECT_FALSE(window().overlays().panel_visible(PanelSlot::ShortcutEditor));
    // Remove and Close leave the file unchanged, so Dir1 still holds LATHE from the earlier Save.
    EXPECT_EQ(ini.read_string(str("Dirs"), str("Dir1"), QString()), str("LATHE,") + root + str("lathe/"));

    // Going to a shortcut from the file column's drop-down.
    ShortcutChooser* chooser = window().shortcut_chooser();
    QComboBox* dropdown = chooser->dropdown();
    EXPECT_TRUE(window().file_column()->isAncestorOf(dropdown));
    QTest::mouseClick(dropdown, Qt::LeftButton);
    FloatingList* list = chooser->list();
    ASSERT_TRUE(list->isVisible());
    // The drop-down lists the two saved shortcuts in their saved order, MILL then LATHE, so item 1
    // is LATHE.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), 60);
    const QPoint lathe = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lathe);
    EXPECT_TRUE(list->isVisible()) << "a single tap only selects";
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, lathe);
    // Gives the double-click time to close the list and change the folder before the checks.
    settle_for(20);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(dropdown->currentText(), str("LATHE"));
    EXPECT_EQ(ctx().current_folder, root + str("lathe/"));
    // Choosing a shortcut changes the current folder to its path, and the window title ends with
    // that path.
    EXPECT_TRUE(window().windowTitle().endsWith(str("lathe/")));
}

TEST_F(ShortcutsGui, ADescriptionWithACommaIsRefusedAndTheGridKeepsItsRows)
{
    open_editor();
    // Typing on the keyboard first ties the keyboard to the description field, and the text is
    // replaced afterwards.
    type_description({"A", "&123", "."});
    editor().description_field()->setText(str("A,B"));
    // setText does not emit textEdited, so the signal is emitted by hand to let the editor take
    // "A,B" as if it had been typed.
    emit editor().description_field()->textEdited(str("A,B"));
    QTest::keyClicks(editor().path_field(), root);
    BoxAnswerer ok(QMessageBox::Ok);
    QTest::mouseClick(editor().button(str("Add")), Qt::LeftButton);
    ASSERT_TRUE(ok.seen);
    // The refusal names the comma, and the grid stays empty.
    EXPECT_TRUE(ok.text.contains(str("Comma")));
    EXPECT_TRUE(rows().isEmpty());
}

} // namespace
