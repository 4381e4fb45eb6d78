/*
 * Tests machine formats, the named profile sections that each hold one machine's settings. It
 * covers the checks a new name must pass, the dropdown that opens, closes and chooses a format,
 * reloading, creating a format from the panel, and deleting one after a question. The fixture
 * writes a profile with a global section, [Dirs], Mill and Lathe. It loads the global settings and
 * then the shortcuts before selecting the last machine, so the chosen format can show a shortcut
 * name. TestApp's host records messages and gives queued answers to questions.
 */
#include "config/machine_list.h"

#include "base/message_box.h"
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "support/test_context.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(FormatNames, ReservedUnstorableAndExistingNamesAreRefused)
{
    // Reserved and existing names match without regard to case, but only as whole names, so
    // "Harbeck 2" passes. Brackets and line breaks are refused, which keeps "Mill\r\nCommPort=3"
    // from adding a key. " " counts as surrounding blanks, not as empty. Cyrillic does not fit the
    // code page, while "Fräse" does.
    const QStringList existing = {"Mill", "Lathe"};
    struct Case {
        QString name;
        FormatNameProblem problem;
    } const cases[] = {
        {"", FormatNameProblem::Empty},
        {"Harbeck", FormatNameProblem::Reserved},
        {"hArBeCk", FormatNameProblem::Reserved},
        {"DIRS", FormatNameProblem::Reserved},
        {"dirs", FormatNameProblem::Reserved},
        {"mill", FormatNameProblem::Exists},
        {"Lathe", FormatNameProblem::Exists},
        {"Mill [2]", FormatNameProblem::BadCharacters},
        {"Mill\r\nCommPort=3", FormatNameProblem::BadCharacters},
        {" Mill 2", FormatNameProblem::SurroundingBlanks},
        {"Mill 2 ", FormatNameProblem::SurroundingBlanks},
        {" ", FormatNameProblem::SurroundingBlanks},
        {QString::fromUtf8("Дрель"), FormatNameProblem::NotInCodePage},
        {"Mill 2", FormatNameProblem::None},
        {QString::fromUtf8("Fräse"), FormatNameProblem::None},
        {"Harbeck 2", FormatNameProblem::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_format_name(c.name, existing), c.problem) << c.name.toStdString();
}

class MachineListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx().browser.window_shown = true;
        ASSERT_TRUE(QDir().mkpath(app.data_path("mill")));
        ASSERT_TRUE(QDir().mkpath(app.data_path("lathe")));
        // DefaultDir is written without a trailing slash, yet current_folder is expected to end in
        // one.
        app.write_ini("[Harbeck]\r\nLastMachine=Mill\r\n"
                      "[Dirs]\r\nDir0=Lathe programs," + app.data_path("lathe/").toUtf8() + "\r\n"
                      "[Mill]\r\nDefaultDir=" + app.data_path("mill").toUtf8() + "\r\nCommBaudRate=4800\r\n"
                      "[Lathe]\r\nDefaultDir=" + app.data_path("lathe").toUtf8() + "\r\nCommBaudRate=9600\r\n");
        load_global_settings(ctx());
        ctx().shortcuts.LoadDirectories();
        list().select_machine_format(current_machine_name(ctx()));
    }

    AppContext& ctx() { return *app.ctx; }
    MachineFormatList& list() { return app.ctx->machine_formats; }
    QString ini(const QString& section, const QString& key)
    {
        return ProfileFile(ctx().ini_path()).read_string(section, key, "<missing>");
    }

    TestApp app;
};

TEST_F(MachineListTest, DropdownOpensAndClosesTheListAndDoubleClickChooses)
{
    EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe"}));
    EXPECT_EQ(ctx().current_folder, app.data_path("mill/"));

    list().open_machine_list();
    EXPECT_TRUE(list().list_visible);
    // A single click does not change the machine, and opening the dropdown again closes it.
    list().pick_machine_item(1);
    EXPECT_EQ(current_machine_name(ctx()), "Mill");
    list().open_machine_list();
    EXPECT_FALSE(list().list_visible);

    list().open_machine_list();
    // Opening one dropdown closes the other, in both directions.
    ctx().shortcuts.open_shortcut_list();
    EXPECT_FALSE(list().list_visible);
    EXPECT_TRUE(ctx().shortcuts.list_visible);

    list().open_machine_list();
    EXPECT_FALSE(ctx().shortcuts.list_visible);
    list().pick_machine_item(1);
    // Choosing loads Lathe's baud rate and folder. The shortcut dropdown then names the shortcut
    // for that folder.
    list().choose_picked_machine();
    EXPECT_FALSE(list().list_visible);
    EXPECT_EQ(current_machine_name(ctx()), "Lathe");
    EXPECT_EQ(ctx().copy.baud, 9600);
    EXPECT_EQ(ctx().current_folder, app.data_path("lathe/"));
    EXPECT_EQ(ctx().shortcuts.dropdown_text, "Lathe programs");
}

TEST_F(MachineListTest, DropdownDoubleClickReloadsAndDropsUnsavedEdits)
{
    ctx().panel.baud_text = "19200";
    ctx().settings_changed = true;
    // Reloading discards the unsaved baud rate, clears the changed flag and leaves the file as it
    // was.
    list().reload_current_format();
    EXPECT_EQ(ctx().panel.baud_text, "4800");
    EXPECT_FALSE(ctx().settings_changed);
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "4800");
}

TEST_F(MachineListTest, NewFormatSavesPendingEditsFirstAndCopiesThem)
{
    ctx().panel.baud_text = "19200";
    ctx().settings_changed = true;
    list().open_new_format_panel();
    EXPECT_TRUE(list().new_panel_visible);
    list().new_machine_name = "Router";
    // Pending edits are saved to Mill before Router is created from them. Router then becomes
    // current, without a message.
    list().create_format_from_panel();

    EXPECT_FALSE(list().new_panel_visible);
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "19200");
    EXPECT_EQ(ini("Router", "CommBaudRate"), "19200");
    EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe", "Router"}));
    EXPECT_EQ(current_machine_name(ctx()), "Router");
    EXPECT_EQ(ctx().copy.baud, 19200);
    EXPECT_TRUE(app.host.messages.isEmpty());
}

TEST_F(MachineListTest, RefusedNamesLeaveFileListAndPanelAlone)
{
    const QByteArray before = app.read_ini();
    list().open_new_format_panel();
    // Covers a reserved name, an existing name, a bracket and a leading blank. Each gives one
    // message naming it and leaves the panel open, the file unchanged and Mill current.
    for (const char* name : {"harbeck", "DIRS", "lathe", "A]B", " Lathe2"}) {
        app.host.messages.clear();
        list().new_machine_name = name;
        list().create_format_from_panel();
        EXPECT_EQ(app.host.messages.size(), 1) << name;
        EXPECT_TRUE(app.host.messages.value(0).contains(name)) << name;
        EXPECT_TRUE(list().new_panel_visible) << name;
    }
    EXPECT_EQ(app.read_ini(), before);
    EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe"}));
    EXPECT_EQ(current_machine_name(ctx()), "Mill");

    // An empty name is ignored without a message.
    app.host.messages.clear();
    list().new_machine_name.clear();
    list().create_format_from_panel();
    EXPECT_TRUE(app.host.messages.isEmpty());
    EXPECT_TRUE(list().new_panel_visible);
    list().cancel_new_format_panel();
    EXPECT_FALSE(list().new_panel_visible);
}

TEST_F(MachineListTest, DeleteAsksThenErasesAndFallsBackToTheFirstFormat)
{
    // Answering No shows the composed question naming Mill and erases nothing.
    app.host.answers = {AnswerNo};
    list().delete_current_format();
    EXPECT_EQ(app.host.messages, QStringList({compose_message("Delete Machine Format?", "Mill")}));
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "4800");
    EXPECT_EQ(ctx().machine_list.size(), 2);

    app.host.answers = {AnswerYes};
    list().delete_current_format();
    EXPECT_FALSE(ProfileFile(ctx().ini_path()).section_exists("Mill"));
    EXPECT_EQ(ctx().machine_list, QStringList({"Lathe"}));
    EXPECT_EQ(current_machine_name(ctx()), "Lathe");
    EXPECT_EQ(ctx().current_folder, app.data_path("lathe/"));

    // Deleting the only format leaves "Default" current, the other sections untouched.
    app.host.answers = {AnswerYes};
    // Deleting the only format leaves a single "Default" format current, and the global and [Dirs]
    // sections stay.
    list().delete_current_format();
    EXPECT_EQ(ctx().machine_list, QStringList({"Default"}));
    EXPECT_EQ(current_machine_name(ctx()), "Default");
    EXPECT_EQ(ctx().copy.baud, 4800);
    const ProfileFile file(ctx().ini_path());
    EXPECT_TRUE(file.section_exists("Harbeck"));
    EXPECT_TRUE(file.section_exists("Dirs"));
}

TEST(MachineListReserved, AReservedCurrentNameIsNeverErased)
{
    TestApp app;
    // LastMachine names a reserved section. Loading neither lists [DIRS] as a machine nor takes it
    // as current.
    app.write_ini("[Harbeck]\r\nLastMachine=dirs\r\n[DIRS]\r\nDir0=A,/a/\r\n[Mill]\r\n");
    load_global_settings(*app.ctx);
    EXPECT_EQ(app.ctx->machine_list, QStringList({"Mill"}));
    EXPECT_EQ(app.ctx->machine_dropdown, "Mill"); // the reserved last name is not taken
    app.ctx->machine_dropdown = "dirs";          // nor may one that gets there otherwise be erased
    app.host.answers = {AnswerYes};
    app.ctx->machine_formats.delete_current_format();
    // Even after a Yes, the reserved section stays, and the refusal gives one message.
    EXPECT_TRUE(ProfileFile(app.ctx->ini_path()).section_exists("Dirs"));
    EXPECT_EQ(app.host.messages.size(), 1);
    EXPECT_EQ(app.ctx->machine_list, QStringList({"Mill"}));
}

} // namespace
