/*
 * Tests SettingsPanelModel, which edits the current machine format and writes it to the settings
 * file only when it closes. Each edit sets settings_changed and leaves the file untouched. close
 * or close_before_transfer checks every value and writes them; on failure the panel stays open
 * with all its edits and the host gets one Settings Not Saved message. While a transfer runs,
 * opening the panel and every format operation are refused through the refused signal, with no
 * message box. Scripts, loads and saves also change the format and emit changed so the controls
 * follow.
 */
#include "app/settings_panel_model.h"

#include "app/app_context.h"
#include "app/window_actions.h"
#include "base/message_box.h"
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "script/script_file_ops.h"
#include "script/script_transfer_ops.h"
#include "support/file_faults.h"
#include "transfer/engine_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test starts with an engine, a settings file holding two formats, and Mill loaded, so the
// panel opens over known values.
struct SettingsPanelTest : EngineFixture {
    void SetUp() override
    {
        start(0, true);
        // Mill and Lathe differ in baud rate, 9600 against 4800, which lets the format-switch test
        // tell them apart; LastMachine names Mill.
        app->write_ini("[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommBaudRate=9600\r\nDefaultExt=.nc\r\n"
                       "[Lathe]\r\nCommBaudRate=4800\r\n");
        // Global settings load before Mill's format, giving the panel and settings_changed their
        // starting state.
        load_global_settings(ctx());
        load_machine_format(ctx(), "Mill");
    }
    SettingsPanelModel& panel() { return ctx().settings_panel; }
    // Reads the file itself, not the model, so a test sees only what was really saved; "<missing>"
    // marks a key never written.
    QString ini(const char* section, const char* key)
    {
        return ProfileFile(ctx().ini_path()).read_string(section, key, "<missing>");
    }
    // A send armed for the machine's start signal: a transfer that runs.
    void arm_send()
    {
        set_program({"%", "O1", "%"});
        // ASSERT inside a void helper returns only from the helper, so a failure here does not by
        // itself stop the calling test.
        ASSERT_TRUE(ctx().controller().start_send());
        ASSERT_TRUE(transfer_running(ctx()));
    }
};

// Each row sets one control and names the section, key and text the file must hold after close.
TEST_F(SettingsPanelTest, EveryControlMarksTheFormatChangedAndClosingWritesItsKey)
{
    struct Case {
        PanelField field;
        PanelValue value;
        const char* section;
        const char* key;
        // Some rows expect text unlike the value set: "tap" is saved as ".tap", a PunchWait of 250
        // as 100, parity false as "N", and handshake true as "4". AutoKeyboard goes to the global
        // section rather than to Mill.
        const char* written;
    } const cases[] = {
        {PanelField::CommPort, QString("3"), "Mill", "CommPort", "3"},
        {PanelField::CommPort, QString("/dev/ttyUSB0"), "Mill", "CommPort", "/dev/ttyUSB0"},
        {PanelField::BaudRate, QString("19200"), "Mill", "CommBaudRate", "19200"},
        {PanelField::DataBits8, true, "Mill", "CommDataBits", "8"},
        {PanelField::StopBits1, true, "Mill", "CommStopBits", "1"},
        {PanelField::EvenParity, false, "Mill", "CommParity", "N"},
        {PanelField::WaitForSignal, false, "Mill", "WaitForSignal", "0"},
        {PanelField::SelectStart, true, "Mill", "SelectStart", "1"},
        {PanelField::DefaultDir, QString("/nc/mill/"), "Mill", "DefaultDir", "/nc/mill/"},
        {PanelField::DefaultExt, QString("tap"), "Mill", "DefaultExt", ".tap"},
        {PanelField::FilterFiles, true, "Mill", "FilterFiles", "1"},
        {PanelField::PunchWait, QString("250"), "Mill", "PunchWait", "100"},
        {PanelField::AfterReceiveTimer, true, "Mill", "AfterReceiveTimer", "1"},
        {PanelField::AfterString, QString("<26>"), "Mill", "AfterString", "<26>"},
        {PanelField::StripBlankLines, true, "Mill", "StripBlankLines", "1"},
        {PanelField::HardwareHandshake, true, "Mill", "CommHandshake", "4"},
        {PanelField::AutoKeyboard, false, "Harbeck", "AutoKeyboard", "0"},
        {PanelField::FileType, 2, "Mill", "FileType", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // SetUp runs again so each row starts from the fresh file and a closed panel, with no key
        // left by the row before.
        SetUp();
        ASSERT_TRUE(panel().open());
        EXPECT_FALSE(ctx().settings_changed);
        const QByteArray before = app->read_ini();
        panel().set_value(c.field, c.value);
        EXPECT_TRUE(ctx().settings_changed);
        EXPECT_EQ(app->read_ini(), before) << "nothing is written before the panel closes";
        EXPECT_TRUE(panel().close());
        EXPECT_FALSE(panel().is_open());
        // A successful close clears settings_changed again.
        EXPECT_FALSE(ctx().settings_changed);
        EXPECT_EQ(ini(c.section, c.key), c.written);
        // A save that succeeds reports nothing to the host.
        EXPECT_TRUE(app->host.messages.isEmpty());
    }
}

// Opening and closing with no real edit must leave the file byte-for-byte the same, and
// open_changed must fire exactly once with true and once with false.
TEST_F(SettingsPanelTest, OpeningAndClosingUntouchedWritesNothing)
{
    const QByteArray before = app->read_ini();
    std::vector<bool> opened;
    QObject::connect(&panel(), &SettingsPanelModel::open_changed, [&](bool open) { opened.push_back(open); });
    ASSERT_TRUE(panel().open());
    EXPECT_EQ(ctx().settings_title, "Settings: Mill");
    // The same value again is no edit.
    panel().set_value(PanelField::BaudRate, QString("9600"));
    // Mill's section has no CommParity key, yet parity true counts as no edit, so the loaded value
    // must already be true.
    panel().set_value(PanelField::EvenParity, true);
    EXPECT_FALSE(ctx().settings_changed);
    EXPECT_TRUE(panel().close());
    EXPECT_EQ(app->read_ini(), before);
    // The recorded list shows open_changed fired once on open and once on close, nothing more.
    EXPECT_EQ(opened, std::vector<bool>({true, false}));
}

TEST_F(SettingsPanelTest, TheGearTogglesThePanelAndFirstPutsTheKeyboardAway)
{
    bool keyboard_up = true;
    // Both keyboard hooks are replaced with lambdas over one local flag, so the test sees whether
    // the gear hid the keyboard.
    panel().keyboard_visible = [&] { return keyboard_up; };
    panel().hide_keyboard = [&] { keyboard_up = false; };
    // The first press both hides the keyboard and opens the panel; the second press closes it.
    panel().settings_button();
    EXPECT_FALSE(keyboard_up);
    EXPECT_TRUE(panel().is_open());
    panel().settings_button();
    EXPECT_FALSE(panel().is_open());

    // Opening it closes the other panels: each opens alone.
    ctx().files.save_panel.visible = true;
    ctx().shortcuts.editor_visible = true;
    panel().settings_button();
    EXPECT_TRUE(panel().is_open());
    EXPECT_FALSE(ctx().files.save_panel.visible);
    EXPECT_FALSE(ctx().shortcuts.editor_visible);
}

// A folder with .nc, .tap and .txt files shows that FilterFiles and DefaultExt re-list the browser
// at the moment they are set, with nothing saved.
TEST_F(SettingsPanelTest, FilterFilesAndTheFilteredExtensionListTheFolderAgainAtOnce)
{
    QDir(app->dir.path()).mkpath("progs");
    const QString folder = app->dir.path() + "/progs/";
    for (const char* name : {"A.nc", "B.tap", "C.txt"}) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ctx().browser.window_shown = true;
    ctx().browser.list_folder(folder);
    // Only entries of kind File are kept, so folder rows do not count.
    auto names = [&] {
        QStringList out;
        for (const ListItem& item : ctx().browser.items())
            if (item.kind == ListItemKind::File)
                out << item.text;
        return out;
    };
    ASSERT_EQ(names(), QStringList({"A.nc", "B.tap", "C.txt"}));
    panel().open();
    panel().set_value(PanelField::FilterFiles, true);
    // The filter uses Mill's .nc from the file until DefaultExt is edited; the list follows the
    // unsaved panel value.
    EXPECT_EQ(names(), QStringList({"A.nc"}));
    panel().set_value(PanelField::DefaultExt, QString(".tap"));
    EXPECT_EQ(names(), QStringList({"B.tap"}));
    panel().set_value(PanelField::FilterFiles, false);
    EXPECT_EQ(names(), QStringList({"A.nc", "B.tap", "C.txt"}));
}

// Each row pairs a valid edit with one value that cannot be saved. It then checks that close fails
// and the panel stays open with both edits. The file must be unchanged, and one message must name
// the field or the character.
TEST_F(SettingsPanelTest, AValueThatCannotBeSavedKeepsThePanelOpenWithItsEdits)
{
    struct Case {
        const char* what;
        PanelField field;
        PanelValue value;
        const char* reason;
    } const cases[] = {
        {"port text", PanelField::CommPort, QString("3 4"), "Comm Port"},
        {"port expression", PanelField::CommPort, QString("1+2"), "Comm Port"},
        {"no baud rate", PanelField::BaudRate, QString(), "Baud Rate"},
        // Windows-1252 has no such character: the file would keep "?" in its place.
        {"folder", PanelField::DefaultDir, QString::fromUtf8("/nc/\xCE\xA9/"), "Default Directory: the settings file cannot hold the character \"\xCE\xA9\""},
        {"extension", PanelField::DefaultExt, QString::fromUtf8(".\xE2\x86\x92"), "Default Ext"},
        {"after string", PanelField::AfterString, QString::fromUtf8("%\xF0\x9F\x94\xA7"), "Send After File: the settings file cannot hold the character \"\xF0\x9F\x94\xA7\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is reset per row so the previous row's edits and messages are gone.
        SetUp();
        const QByteArray before = app->read_ini();
        panel().open();
        // A valid edit beside the bad one shows that a failed close keeps every edit, not only the
        // faulty one.
        panel().set_value(PanelField::StripBlankLines, true);
        panel().set_value(c.field, c.value);
        EXPECT_FALSE(panel().close());
        EXPECT_TRUE(panel().is_open());
        EXPECT_TRUE(ctx().settings_changed);
        EXPECT_EQ(panel().value(c.field), c.value);
        EXPECT_TRUE(ctx().panel.strip_blank_lines);
        EXPECT_EQ(app->read_ini(), before);
        ASSERT_EQ(app->host.messages.size(), 1);
        EXPECT_TRUE(app->host.messages[0].contains("Settings Not Saved"));
        // The reason is compared as UTF-8 so rows whose reason quotes a non-ASCII character still
        // match.
        EXPECT_TRUE(app->host.messages[0].contains(QString::fromUtf8(c.reason))) << app->host.messages[0].toStdString();

        // A Send waits for the mended value: it does not start on a format that was not saved.
        EXPECT_FALSE(panel().close_before_transfer());
        // CommPort gets "2" and every other field "9600", which the test expects each field here
        // to accept; close_before_transfer then writes the whole pending set, including
        // StripBlankLines.
        panel().set_value(c.field, c.field == PanelField::CommPort ? PanelValue(QString("2")) : PanelValue(QString("9600")));
        EXPECT_TRUE(panel().close_before_transfer());
        EXPECT_EQ(ini("Mill", "StripBlankLines"), "1");
    }
}

// A settings file in UTF-8 or UTF-16 holds any character, and the value is saved.
TEST_F(SettingsPanelTest, AUnicodeSettingsFileHoldsWhatWindows1252CannotHold)
{
    // The file begins with a UTF-8 byte order mark, which makes it a Unicode settings file.
    app->write_ini("\xEF\xBB\xBF[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommBaudRate=9600\r\n");
    // Mill is loaded again so the model reads the file just rewritten.
    load_machine_format(ctx(), "Mill");
    panel().open();
    panel().set_value(PanelField::DefaultDir, QString::fromUtf8("/nc/\xCE\xA9/"));
    EXPECT_TRUE(panel().close());
    EXPECT_EQ(ini("Mill", "DefaultDir"), QString::fromUtf8("/nc/\xCE\xA9/"));
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
}

TEST_F(SettingsPanelTest, AFileThatCannotBeWrittenKeepsThePanelOpenAndSaysWhy)
{
    panel().open();
    panel().set_value(PanelField::BaudRate, QString("115200"));
    // The snapshot is taken after the edit, so the comparison below covers only what the failed
    // close might have written.
    const QByteArray before = app->read_ini();
    {
        // The limit lasts only for this block, so the write during this close fails and the later
        // close succeeds.
        FileSizeLimit limit(16);
        EXPECT_FALSE(panel().close());
    }
    EXPECT_TRUE(panel().is_open());
    EXPECT_TRUE(ctx().settings_changed);
    // The failed close keeps the typed baud text in the panel state.
    EXPECT_EQ(ctx().panel.baud_text, "115200");
    EXPECT_EQ(app->read_ini(), before);
    ASSERT_EQ(app->host.messages.size(), 1);
    EXPECT_TRUE(app->host.messages[0].contains("File too large")) << app->host.messages[0].toStdString();
    // Once the limit is gone, the same pending edit saves on a plain close.
    EXPECT_TRUE(panel().close());
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "115200");
}

TEST_F(SettingsPanelTest, APendingSaveIsMadeBeforeTheSendAndNeverDuringIt)
{
    panel().open();
    panel().set_value(PanelField::StripBlankLines, true);
    // close_before_transfer writes the pending edit before the send is armed, so the transfer runs
    // on the saved format.
    ASSERT_TRUE(panel().close_before_transfer());
    EXPECT_EQ(ini("Mill", "StripBlankLines"), "1");
    arm_send();

    // A script ticks a box during the transfer; the panel, closed and reopened, saves nothing.
    const QByteArray before = app->read_ini();
    // A script change during the transfer sets settings_changed but must not reach the file while
    // the send is armed.
    script_ops::DNCSetting(ctx(), 1, 0);
    EXPECT_TRUE(ctx().settings_changed);
    QStringList refusals;
    QObject::connect(&panel(), &SettingsPanelModel::refused, [&](const QString& text) { refusals << text; });
    panel().settings_button();
    EXPECT_FALSE(panel().is_open()) << "refused while a transfer runs";
    EXPECT_EQ(refusals, QStringList({settings_locked_text()})) << "the gear says why it does nothing";
    // The refusal leaves the link open and the send armed.
    EXPECT_TRUE(ctx().link.port_open());
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Armed) << "the send is still armed";
    EXPECT_EQ(app->read_ini(), before);
    EXPECT_TRUE(app->host.messages.isEmpty()) << "the gear refuses without a word";

    // reset ends the armed send, after which the panel may open again and its close saves the
    // change left pending; StripBlankLines reads 0 after that close.
    ctx().controller().reset();
    ASSERT_FALSE(transfer_running(ctx()));
    panel().open();
    EXPECT_TRUE(panel().close());
    EXPECT_EQ(ini("Mill", "StripBlankLines"), "0");
}

// While a send is armed, every format operation and open must fail. After each attempt the
// machine, the format list, the new-format panel and the file must be as they were. No message box
// may appear, and a refused signal carries format_locked_text.
TEST_F(SettingsPanelTest, TheFormatDoesNotChangeUnderARunningTransfer)
{
    arm_send();
    const QByteArray before = app->read_ini();
    struct Case {
        const char* what;
        std::function<bool()> act;
    } const cases[] = {
        {"switch", [&] { return panel().choose_format(1); }},
        {"reload", [&] { return panel().reload_format(); }},
        {"new", [&] { return panel().open_new_format_panel(); }},
        {"create", [&] { return panel().create_format("Router"); }},
        {"delete", [&] { return panel().delete_format(); }},
        {"open", [&] { return panel().open(); }},
    };
    QStringList refusals;
    QObject::connect(&panel(), &SettingsPanelModel::refused, [&](const QString& text) { refusals << text; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->host.messages.clear();
        refusals.clear();
        // A Yes is queued before each attempt, so an answered question cannot be what stops the
        // action; the refusal has to come from the transfer check.
        app->host.answers = {AnswerYes};
        EXPECT_FALSE(c.act());
        EXPECT_EQ(current_machine_name(ctx()), "Mill");
        // An unchanged list shows that create and delete did nothing.
        EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe"}));
        EXPECT_FALSE(ctx().machine_formats.new_panel_visible);
        EXPECT_FALSE(panel().is_open());
        EXPECT_EQ(app->read_ini(), before);
        // A note, not a box: a box would wait for its answer inside a send's wait.
        EXPECT_TRUE(app->host.messages.isEmpty());
        if (std::string(c.what) != "open")
            EXPECT_EQ(refusals, QStringList({format_locked_text()}));
    }
    // After all attempts the send is still armed.
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Armed);
}

// Loads, saves and script edits all emit changed so the controls redraw. Only the script edits set
// settings_changed, because a load or save leaves the model matching the file.
TEST_F(SettingsPanelTest, TheControlsAreToldWhenALoadASaveOrAScriptChangesTheFormat)
{
    int changed = 0;
    QObject::connect(&panel(), &SettingsPanelModel::changed, [&] { ++changed; });
    struct Case {
        const char* what;
        std::function<void()> act;
        bool marks_changed;
    } const cases[] = {
        {"load", [&] { load_machine_format(ctx(), "Lathe"); }, false},
        {"save", [&] { save_machine_format(ctx(), "Lathe"); }, false},
        {"script folder", [&] { script_ops::SetDefaultDir(ctx(), "/nc/lathe/"); }, true},
        {"script extension", [&] { script_ops::SetDefaultExt(ctx(), ".tap"); }, true},
        {"script box", [&] { script_ops::DNCSetting(ctx(), 1, 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changed = 0;
        // Both the counter and the flag are reset per row so each result stands alone.
        ctx().settings_changed = false;
        c.act();
        EXPECT_GE(changed, 1);
        EXPECT_EQ(ctx().settings_changed, c.marks_changed);
    }
    // A script that sets what is already there changes nothing.
    changed = 0;
    ctx().settings_changed = false;
    script_ops::SetDefaultExt(ctx(), ".tap");
    EXPECT_EQ(changed, 0);
    // With no emission and no flag, a repeated script value triggers neither a redraw nor a save.
    EXPECT_FALSE(ctx().settings_changed);
}

TEST_F(SettingsPanelTest, ChoosingAFormatShowsItsValuesAndItsTitle)
{
    panel().open();
    panel().set_value(PanelField::BaudRate, QString("19200"));
    // Index 1 is Lathe, the second format in the file's order.
    ASSERT_TRUE(panel().choose_format(1));
    EXPECT_EQ(current_machine_name(ctx()), "Lathe");
    EXPECT_EQ(panel().value(PanelField::BaudRate), PanelValue(QString("4800")));
    EXPECT_EQ(ctx().settings_title, "Settings: Lathe");
    EXPECT_FALSE(ctx().settings_changed) << "switching discards the edits of the format left";
    // The 19200 typed for Mill is dropped, not saved, when the format changes.
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "9600");
}

// A new format saves the pending edits, to the format left and to the new one. When an edit cannot
// be saved, nothing is created and the panel keeps the typed name.
TEST_F(SettingsPanelTest, NewFormatTakesPendingEditsOnlyWhenTheyCanBeSaved)
{
    panel().open();
    ASSERT_TRUE(panel().open_new_format_panel());
    // The space in "COM 3" makes the port fail validation, as "3 4" does elsewhere in this file.
    panel().set_value(PanelField::CommPort, QString("COM 3"));
    const QByteArray before = app->read_ini();
    EXPECT_FALSE(panel().create_format("Router"));
    EXPECT_EQ(app->read_ini(), before);
    EXPECT_TRUE(ctx().machine_formats.new_panel_visible);
    EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe"}));
    EXPECT_EQ(ctx().machine_formats.new_machine_name, "Router") << "the typed name stays";

    panel().set_value(PanelField::CommPort, QString("/dev/ttyUSB1"));
    EXPECT_TRUE(panel().create_format("Router"));
    EXPECT_FALSE(ctx().machine_formats.new_panel_visible);
    EXPECT_EQ(current_machine_name(ctx()), "Router");
    EXPECT_EQ(ctx().settings_title, "Settings: Router");
    // The pending port is written to Mill, the format left, and is also copied into Router.
    EXPECT_EQ(ini("Mill", "CommPort"), "/dev/ttyUSB1");
    EXPECT_EQ(ini("Router", "CommPort"), "/dev/ttyUSB1");
    EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe", "Router"}));
}

// A write failure while creating a format leaves the list, the current machine and the file as
// they were, with the new-format panel still open.
TEST_F(SettingsPanelTest, ANewFormatThatCannotBeWrittenLeavesTheListAsItWas)
{
    panel().open();
    panel().open_new_format_panel();
    {
        FileSizeLimit limit(16);
        // With the file size limited, the create fails and the host gets one File too large
        // message.
        EXPECT_FALSE(panel().create_format("Router"));
    }
    EXPECT_TRUE(ctx().machine_formats.new_panel_visible);
    EXPECT_EQ(ctx().machine_list, QStringList({"Mill", "Lathe"}));
    EXPECT_EQ(current_machine_name(ctx()), "Mill");
    EXPECT_EQ(ini("Router", "CommBaudRate"), "<missing>");
    ASSERT_EQ(app->host.messages.size(), 1);
    EXPECT_TRUE(app->host.messages[0].contains("File too large"));
}

// parked closes the panel without saving; settings_changed stays set, so the next close writes the
// edit.
TEST_F(SettingsPanelTest, AResizeParksThePanelAndTheEditsWaitForTheNextClose)
{
    panel().open();
    panel().set_value(PanelField::BaudRate, QString("38400"));
    panel().parked();
    EXPECT_FALSE(panel().is_open());
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "9600");
    EXPECT_TRUE(ctx().settings_changed);
    panel().open();
    EXPECT_TRUE(panel().close());
    EXPECT_EQ(ini("Mill", "CommBaudRate"), "38400");
}

TEST_F(SettingsPanelTest, TheFolderButtonTakesTheChosenFolder)
{
    // The sentinel shows whether the folder dialog was asked at all.
    QString asked_from = "<not asked>";
    QString answer;
    panel().choose_folder = [&](const QString& start) {
        asked_from = start;
        return answer;
    };
    ctx().panel.default_dir = "/nc/";
    // An empty answer counts as cancelled: the folder and settings_changed stay as they were.
    panel().choose_default_folder(); // cancelled
    EXPECT_EQ(asked_from, "/nc/");
    EXPECT_FALSE(ctx().settings_changed);
    answer = "/nc/mill/";
    panel().choose_default_folder();
    // A chosen folder becomes the panel's default_dir and marks the format changed.
    EXPECT_EQ(ctx().panel.default_dir, "/nc/mill/");
    EXPECT_TRUE(ctx().settings_changed);
}

// The folder button moves the browser at once while the panel stays open. A typed folder moves it
// only when the panel closes and the folder is saved.
TEST_F(SettingsPanelTest, ANewDefaultFolderIsShownAtOnce)
{
    ctx().browser.window_shown = true;
    QTemporaryDir tree;
    const QString chosen = tree.path() + "/chosen/";
    const QString typed = tree.path() + "/typed/";
    for (const QString& folder : {chosen, typed}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + "O1.nc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ctx().browser.list_folder(tree.path());
    // The dialog hook always returns the chosen folder, so the button needs no user.
    panel().choose_folder = [&](const QString&) { return chosen; };
    ASSERT_TRUE(panel().open());
    panel().choose_default_folder();
    EXPECT_EQ(ctx().current_folder, chosen) << "the folder button goes there while the panel stays open";
    EXPECT_TRUE(panel().is_open());
    // The listing holds one row before the file, so O1.nc sits at index 1.
    ASSERT_EQ(ctx().browser.items().size(), 2u);
    EXPECT_EQ(ctx().browser.items()[1].text, "O1.nc");

    // A typed folder is gone to when the panel closes, not at each key.
    ctx().browser.list_folder(tree.path());
    panel().set_value(PanelField::DefaultDir, typed);
    // Typing leaves the browser where it was; the folder is shown with a trailing delimiter.
    EXPECT_EQ(ctx().current_folder, tree.path() + "/");
    EXPECT_TRUE(panel().close());
    EXPECT_EQ(ctx().current_folder, typed);
    EXPECT_EQ(ini("Mill", "DefaultDir"), typed);
}

// With an unsaved bad value pending, each action that would open another panel or clear the text
// tries to close the settings panel first. It must report exactly once and then do nothing else.
TEST_F(SettingsPanelTest, AValueThatCannotBeSavedIsReportedOncePerAction)
{
    struct Case {
        const char* action;
        std::function<void(AppContext&)> run;
    } const cases[] = {
        {"Save", [](AppContext& c) { c.files.open_save_panel_for_editor(); }},
        {"Clear, the text unsaved", [](AppContext& c) { clear_clicked(c); }},
        {"long tap on a file", [](AppContext& c) { c.files.open_delete_panel("/nc/O1.nc"); }},
        {"gear", [](AppContext& c) { c.settings_panel.settings_button(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SetUp();
        set_program({"O1", "G0 X1"});
        ctx().document.set_modified(true);
        ASSERT_TRUE(panel().open());
        // "3 4" is a port that cannot be saved, so every close attempt fails.
        panel().set_value(PanelField::CommPort, QString("3 4"));
        // Messages are cleared so that only those caused by the action are counted.
        app->host.messages.clear();
        c.run(ctx());
        // filter counts only Settings Not Saved messages, so other messages, such as one about
        // unsaved text, do not affect the count of one.
        EXPECT_EQ(app->host.messages.filter("Settings Not Saved").size(), 1) << app->host.messages.join(" | ").toStdString();
        EXPECT_TRUE(panel().is_open());
        // Nothing opens beside the panel, and the text stays.
        EXPECT_FALSE(ctx().files.save_panel.visible);
        EXPECT_FALSE(ctx().files.delete_panel.visible);
        EXPECT_EQ(ctx().document.line_count(), 2);
    }
}

} // namespace
