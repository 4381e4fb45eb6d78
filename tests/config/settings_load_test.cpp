/*
 * Checks how the settings store reads dnc.ini. load_global_settings builds the list of format
 * sections, the AutoKeyboard flag and the last machine. current_machine_name and
 * store_last_machine work on the machine dropdown. load_machine_format reads one format section
 * into the panel fields, the copied values and the fake port. Each case builds a fresh TestApp,
 * writes raw CRLF ini bytes when it needs a file, calls the loader and compares the results.
 * Loading is expected to turn odd hand-written values into defaults or normal forms instead of
 * rejecting them, and never to create or change the file.
 */
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "support/test_context.h"
#include "support/utf8_text.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// Reads a key back from the file on disk through a new ProfileFile, so the test sees what was
// actually stored; an absent key reads as "<missing>", which cannot be confused with an empty
// value.
QString ini_value(const TestApp& app, const char* section, const char* key)
{
    return ProfileFile(app.ctx->ini_path()).read_string(str(section), str(key), QStringLiteral("<missing>"));
}

// ---- global section and the list of formats ------------------------------------

TEST(LoadGlobalSettings, MachineListAndLastMachine)
{
    // One row of the table: raw ini bytes, the format names expected in file order, the name
    // expected as last machine, and the expected AutoKeyboard flag.
    struct Case {
        const char* what;
        QByteArray ini; // empty: no dnc.ini at all
        QStringList machines;
        const char* last;
        bool auto_keyboard;
    };
    // Section names that match the global or the shortcut section in any letter case never count
    // as formats. With no format section the list is just "Default". AutoKeyboard=7 counts as
    // true. LastMachine is taken as written even when no such section exists, but a value naming
    // the shortcut section falls back to the first format, "Mill".
    const Case cases[] = {
        {"no file", "", {str("Default")}, "Default", true},
        {"only the global and shortcut sections", "[Harbeck]\r\nAutoKeyboard=0\r\n[Dirs]\r\nA=1\r\n", {str("Default")},
         "Default", false},
        {"global and shortcut names in any case are no formats",
         "[harbeck]\r\nLastMachine=Lathe\r\n[Mill]\r\n[DIRS]\r\n[Lathe]\r\nCommPort=2\r\n",
         {str("Mill"), str("Lathe")}, "Lathe", true},
        {"file order, not sorted", "[Zeta]\r\n[Alpha]\r\n[Harbeck]\r\nAutoKeyboard=7\r\n[Mid]\r\n",
         {str("Zeta"), str("Alpha"), str("Mid")}, "Default", true},
        {"last machine need not exist", "[Harbeck]\r\nLastMachine=Gone\r\n[Mill]\r\n", {str("Mill")}, "Gone", true},
        {"a last machine naming the shortcut section is not taken",
         "[Harbeck]\r\nLastMachine=dirs\r\n[Mill]\r\n[Dirs]\r\nDir0=a,/a\r\n", {str("Mill")}, "Mill", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app;
        // An empty byte array writes no file at all, so the loader must cope with dnc.ini being
        // absent.
        if (!c.ini.isEmpty())
            app.write_ini(c.ini);
        // The flag starts opposite to the expected value, so the check shows the loader set it
        // rather than leaving the start value.
        app.ctx->auto_keyboard = !c.auto_keyboard;
        load_global_settings(*app.ctx);
        EXPECT_EQ(app.ctx->machine_list, c.machines);
        EXPECT_EQ(app.ctx->machine_dropdown, str(c.last));
        // While the dropdown has a selected entry, current_machine_name returns the same text the
        // loader put into the dropdown.
        EXPECT_EQ(current_machine_name(*app.ctx), str(c.last));
        EXPECT_EQ(app.ctx->auto_keyboard, c.auto_keyboard);
        // Reading never creates the file.
        EXPECT_EQ(QFileInfo::exists(app.ctx->ini_path()), !c.ini.isEmpty());
    }
}

TEST(CurrentMachineName, DropdownStates)
{
    TestApp app;
    app.ctx->machine_dropdown = QStringLiteral("Mill");
    struct Case {
        bool has_entry;
        bool selected;
        const char* name;
    };
    // With an entry that is selected, the dropdown text is returned; with an entry but no
    // selection, the result is empty; without an entry, it is "Default" whether or not the
    // selection flag is set.
    for (const Case& c : {Case{true, true, "Mill"}, Case{true, false, ""}, Case{false, false, "Default"}, Case{false, true, "Default"}}) {
        app.ctx->machine_dropdown_has_entry = c.has_entry;
        app.ctx->machine_dropdown_selected = c.selected;
        EXPECT_EQ(current_machine_name(*app.ctx), str(c.name)) << c.has_entry << c.selected;
    }
}

TEST(StoreLastMachine, WritesTheSelectedNameAndKeepsTheRest)
{
    TestApp app;
    app.write_ini("[Harbeck]\r\nAutoKeyboard=0\r\nLastMachine=Old\r\n[Mill]\r\nCommPort=2\r\n");
    app.ctx->machine_dropdown = QStringLiteral("Mill");
    store_last_machine(*app.ctx);
    // Only the LastMachine value changes, in place; the other keys, their order and the CRLF line
    // ends stay byte for byte.
    EXPECT_EQ(app.read_ini(), QByteArray("[Harbeck]\r\nAutoKeyboard=0\r\nLastMachine=Mill\r\n[Mill]\r\nCommPort=2\r\n"));

    // Without a dropdown entry, the stored name follows current_machine_name and becomes
    // "Default".
    app.ctx->machine_dropdown_has_entry = false;
    store_last_machine(*app.ctx);
    EXPECT_EQ(ini_value(app, "Harbeck", "LastMachine"), str("Default"));
}

// ---- loading one format --------------------------------------------------------

TEST(LoadMachineFormat, MissingSectionGivesTheDefaults)
{
    TestApp app;
    // With no file, every key is absent, so each value checked below is that key's default on both
    // the panel side and the copy side.
    load_machine_format(*app.ctx, QStringLiteral("Default"));
    const MachineFormat& p = app.ctx->panel;
    const FormatCopy& c = app.ctx->copy;
    EXPECT_EQ(p.default_dir, str("/"));
    // A format without a default folder shows the home folder, never the root.
    EXPECT_EQ(app.ctx->current_folder, with_trailing_delimiter(app.ctx->home_folder));
    EXPECT_EQ(p.comm_port, str("1"));
    // Port number 1 with an empty device text.
    EXPECT_EQ(c.port, (PortId{1, QString()}));
    EXPECT_EQ(p.baud_text, str("4800"));
    EXPECT_EQ(c.baud, 4800);
    EXPECT_FALSE(p.handshake_cts);
    // Software handshake shows as handshake_cts false, and parity E as even_parity true. Seven
    // data bits and two stop bits show as data_bits8 and stop_bits1 being false.
    EXPECT_EQ(c.handshake, Handshake::Software);
    EXPECT_EQ(c.punch_wait, 0);
    EXPECT_TRUE(p.even_parity);
    EXPECT_EQ(c.parity, u'E');
    EXPECT_EQ(c.data_bits, 7);
    EXPECT_EQ(c.stop_bits, 2);
    EXPECT_TRUE(p.wait_for_signal);
    EXPECT_FALSE(p.select_start);
    EXPECT_EQ(p.default_ext, str(".*"));
    EXPECT_FALSE(p.filter_files);
    EXPECT_FALSE(p.after_receive_timer);
    EXPECT_EQ(c.auto_receive_seconds, 2);
    EXPECT_FALSE(p.strip_blank_lines);
    EXPECT_EQ(p.after_string, QString());
    EXPECT_EQ(c.file_type, 0);
    EXPECT_EQ(c.send_event, QString());
    EXPECT_EQ(c.receive_event, QString());
    // Loading a missing section creates no file.
    EXPECT_FALSE(QFileInfo::exists(app.ctx->ini_path()));
}

// One key of a format as written by hand, and what the panel and the copy make of it.
struct KeyCase {
    const char* line;
    // The check gets the loaded TestApp and makes its own assertions, so a case can look at the
    // panel, the copy, the port or the host status.
    std::function<void(const TestApp&)> check;
};

TEST(LoadMachineFormat, NormalisesHandWrittenValues)
{
    // Out-of-range numbers fall back to the key's default instead of being clamped: 9 data bits
    // gives 7, 0 stop bits gives 2, and AutoReceiveSeconds 9 or 1 gives 2 while 5 is kept.
    // ToolpathKind ignores letter case and a leading blank, and an unknown kind gives Mill. A
    // RapidRate of 0 or of text gives 10000.
    const KeyCase cases[] = {
        {"CommDataBits=9", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.data_bits, 7); EXPECT_FALSE(a.ctx->panel.data_bits8); }},
        {"CommDataBits=8", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.data_bits, 8); EXPECT_TRUE(a.ctx->panel.data_bits8); }},
        {"CommStopBits=0", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.stop_bits, 2); EXPECT_FALSE(a.ctx->panel.stop_bits1); }},
        {"CommStopBits=1", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.stop_bits, 1); EXPECT_TRUE(a.ctx->panel.stop_bits1); }},
        {"AutoReceiveSeconds=9", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.auto_receive_seconds, 2); }},
        {"AutoReceiveSeconds=1", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.auto_receive_seconds, 2); }},
        {"AutoReceiveSeconds=5", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.auto_receive_seconds, 5); }},
        {"CommParity=ODD", [](const TestApp& a) {
             EXPECT_FALSE(a.ctx->panel.even_parity); // the panel shows "No Parity"
             EXPECT_EQ(a.ctx->copy.parity, u'O');
             EXPECT_EQ(a.port->settings().parity, Parity::Odd); // but the port runs odd
         }},
        {"CommParity=N", [](const TestApp& a) { EXPECT_FALSE(a.ctx->panel.even_parity); EXPECT_EQ(a.port->settings().parity, Parity::None); }},
        {"CommParity=Even", [](const TestApp& a) { EXPECT_TRUE(a.ctx->panel.even_parity); EXPECT_EQ(a.port->settings().parity, Parity::Even); }},
        {"CommHandshake=5", [](const TestApp& a) { EXPECT_FALSE(a.ctx->panel.handshake_cts); EXPECT_EQ(a.ctx->copy.handshake, Handshake::HardwareVariant); }},
        {"CommHandshake=4", [](const TestApp& a) { EXPECT_TRUE(a.ctx->panel.handshake_cts); EXPECT_EQ(a.ctx->copy.handshake, Handshake::Hardware); }},
        {"CommBaudRate=57600", [](const TestApp& a) {
             EXPECT_EQ(a.ctx->panel.baud_text, QString()); // no list item selected
             EXPECT_EQ(a.ctx->copy.baud, 57600);
             EXPECT_EQ(a.port->baud_rate(), 57600); // the port runs at it all the same
         }},
        {"CommBaudRate=9600", [](const TestApp& a) { EXPECT_EQ(a.ctx->panel.baud_text, str("9600")); EXPECT_EQ(a.port->baud_rate(), 9600); }},
        {"DefaultDir=/nc/mill", [](const TestApp& a) {
             // The folder gains a trailing delimiter, and the current folder moves to it.
             EXPECT_EQ(a.ctx->panel.default_dir, str("/nc/mill/"));
             EXPECT_EQ(a.ctx->current_folder, str("/nc/mill/"));
         }},
        {"DefaultExt=nc", [](const TestApp& a) { EXPECT_EQ(a.ctx->panel.default_ext, str(".nc")); }},
        {"SendEvent=start.vbs", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.send_event, a.data_path(str("start.vbs"))); }},
        {"SendEvent=/opt/scripts/start.vbs", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.send_event, str("/opt/scripts/start.vbs")); }},
        {"ReceiveEvent=rx.vbs", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.receive_event, a.data_path(str("rx.vbs"))); }},
        {"InputFilter=in.vbs", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.input_filter, str("in.vbs")); }},
        {"OutputFilter=out.vbs", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.output_filter, str("out.vbs")); }},
        {"CommPort=ttyUSB0", [](const TestApp& a) {
             EXPECT_EQ(a.ctx->panel.comm_port, str("ttyUSB0"));
             // A bare device name is looked up under /dev, and a port number n opens
             // /dev/ttyS(n-1), so port 4 gives /dev/ttyS3.
             EXPECT_EQ(a.port->device(), str("/dev/ttyUSB0"));
         }},
        {"CommPort=/dev/pts/5", [](const TestApp& a) { EXPECT_EQ(a.port->device(), str("/dev/pts/5")); }},
        {"CommPort=4", [](const TestApp& a) { EXPECT_EQ(a.port->device(), str("/dev/ttyS3")); }},
        {"CommPort=3.5", [](const TestApp& a) {
             // Not a whole number and no device name: the key's default.
             EXPECT_EQ(a.ctx->copy.port, (PortId{1, QString()}));
             EXPECT_EQ(a.ctx->panel.comm_port, str("1"));
         }},
        {"SelectStart=1", [](const TestApp& a) { EXPECT_TRUE(a.ctx->panel.select_start); }},
        {"WaitForSignal=0", [](const TestApp& a) { EXPECT_FALSE(a.ctx->panel.wait_for_signal); }},
        {"FileType=1", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.file_type, 1); EXPECT_EQ(a.host.status, str("Mazatrol- COM1 Ready")); }},
        {"ToolpathKind=Lathe", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.toolpath_kind, ToolpathKind::Lathe); }},
        {"ToolpathKind= lathe", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.toolpath_kind, ToolpathKind::Lathe); }},
        {"ToolpathKind=Router", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.toolpath_kind, ToolpathKind::Mill); }},
        {"RapidRate=24000", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.rapid_rate, 24000); }},
        {"RapidRate=0", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.rapid_rate, 10000); }},
        {"RapidRate=fast", [](const TestApp& a) { EXPECT_EQ(a.ctx->copy.rapid_rate, 10000); }},
        {"RestartTemplate=%|{TOOL} M6|G0 X{X} Y{Y}", [](const TestApp& a) {
             // The restart template is kept verbatim, bars and braces included.
             EXPECT_EQ(a.ctx->copy.restart_template, str("%|{TOOL} M6|G0 X{X} Y{Y}"));
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.line);
        TestApp app;
        // The port is set to 1200 first, so a baud check can tell a rate the loader applied from
        // the starting value.
        app.port->apply({.baud = 1200});
        // Each case puts one key into an otherwise empty [Mill] section, so every other key takes
        // its default.
        app.write_ini(QByteArray("[Mill]\r\n") + c.line + "\r\n");
        load_machine_format(*app.ctx, QStringLiteral("Mill"));
        c.check(app);
    }
}

TEST(LoadMachineFormat, OpensAClosedPortAndShowsItsState)
{
    TestApp app;
    app.write_ini("[Mill]\r\nCommBaudRate=9600\r\n[Lathe]\r\nCommBaudRate=19200\r\nCommPort=2\r\n");
    app.ctx->machine_dropdown = QStringLiteral("Mill");
    // Set beforehand so the check shows that the load clears it.
    app.ctx->settings_changed = true;
    load_machine_format(*app.ctx, QStringLiteral("Mill"));
    // The port was closed, so the load opens it with the section's rate, and the status reports
    // port 1 as ready.
    EXPECT_TRUE(app.port->is_open());
    EXPECT_EQ(app.port->baud_rate(), 9600);
    EXPECT_EQ(app.host.status, str("COM1 Ready"));
    EXPECT_FALSE(app.ctx->settings_changed);
    EXPECT_EQ(app.ctx->settings_title, str("Settings: Mill"));

    // An open port is left alone: the new values wait for the next open.
    app.ctx->machine_dropdown = QStringLiteral("Lathe");
    load_machine_format(*app.ctx, QStringLiteral("Lathe"));
    EXPECT_EQ(app.port->baud_rate(), 9600);
    // The copy takes the new rate while the open port keeps running at the old one.
    EXPECT_EQ(app.ctx->copy.baud, 19200);
    EXPECT_EQ(app.host.status, str("COM2 Ready")); // the state names the loaded port number
    EXPECT_EQ(app.ctx->settings_title, str("Settings: Lathe"));
}

TEST(LoadMachineFormat, EmptyNameDoesNothing)
{
    TestApp app;
    app.ctx->settings_changed = true;
    // An empty name returns before touching the port, the status history or the changed flag.
    load_machine_format(*app.ctx, QString());
    EXPECT_FALSE(app.port->is_open());
    EXPECT_TRUE(app.host.status_history.isEmpty());
    EXPECT_TRUE(app.ctx->settings_changed);
}

} // namespace
