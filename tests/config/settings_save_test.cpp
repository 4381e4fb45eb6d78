/*
 * Checks how save_machine_format writes one format's panel back into dnc.ini and what it leaves in
 * the context afterwards. The SaveMachineFormat fixture first loads Mill, so the panel and the
 * copies hold defaults. Each case then edits panel fields, saves, and reads the result back either
 * as raw bytes or through a new ProfileFile. A successful save is expected to limit and normalise
 * the panel text, write the whole record in one cache replacement, refresh the copies, clear the
 * changed flag and reopen the port. A failed save, whether from conversion or from writing, must
 * leave the file, panel, copies and flag as they were; FileSizeLimit causes the write failure by
 * lowering the process file-size limit.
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

// Reads the stored value through a new ProfileFile rather than the context's cache; "<missing>"
// marks an absent key.
QString ini_value(const TestApp& app, const char* section, const char* key)
{
    return ProfileFile(app.ctx->ini_path()).read_string(str(section), str(key), QStringLiteral("<missing>"));
}

// ---- saving ------------------------------------------------------------------------

// Sets every key but the folder, the after-string and the file type away from its default.
void change_common_keys(AppContext& ctx)
{
    MachineFormat& p = ctx.panel;
    p.comm_port = str("/dev/ttyUSB1");
    p.baud_text = str("9600");
    p.handshake_cts = true;
    p.punch_wait = str("20");
    p.even_parity = false;
    p.data_bits8 = true;
    p.stop_bits1 = true;
    p.wait_for_signal = false;
    p.select_start = true;
    p.default_ext = str(".nc");
    p.filter_files = true;
    p.after_receive_timer = true;
    p.strip_blank_lines = true;
    // AutoKeyboard belongs to the global section, so a save is expected to write it there as 0.
    ctx.auto_keyboard = false;
}

// SetUp loads Mill, so every test starts from a default panel and a port that matches it; save()
// always targets the Mill section.
class SaveMachineFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.ctx->machine_dropdown = QStringLiteral("Mill");
        load_machine_format(*app.ctx, QStringLiteral("Mill"));
    }
    void save() { save_machine_format(*app.ctx, QStringLiteral("Mill")); }
    TestApp app;
};

TEST_F(SaveMachineFormat, NeverWritesIntoTheGlobalOrShortcutSection)
{
    app.write_ini("[Dirs]\r\nDir0=Progs,/progs\r\n");
    const QByteArray before = app.read_ini();
    for (const char* name : {"Dirs", "harbeck"})
        EXPECT_THROW(save_machine_format(*app.ctx, str(name)), std::runtime_error) << name;
    EXPECT_EQ(app.read_ini(), before);
}

TEST_F(SaveMachineFormat, NewSectionKeysInWritingOrder)
{
    save();
    // A section created from scratch lists its keys in the order the save writes them, including
    // UseSubprograms and UseLOOP.
    EXPECT_EQ(ProfileFile(app.ctx->ini_path()).read_section_keys(QStringLiteral("Mill")),
              (QStringList{str("CommPort"), str("CommBaudRate"), str("CommHandshake"), str("CommParity"),
                           str("CommDataBits"), str("CommStopBits"), str("WaitForSignal"), str("PunchWait"),
                           str("DefaultDir"), str("SelectStart"), str("UseSubprograms"), str("UseLOOP"),
                           str("DefaultExt"), str("FilterFiles"), str("FileType"), str("AfterReceiveTimer"),
                           str("StripBlankLines"), str("AfterString")}));
    // The save also writes AutoKeyboard into the global section, here as 1 from the default.
    EXPECT_EQ(ini_value(app, "Harbeck", "AutoKeyboard"), str("1"));
}

TEST_F(SaveMachineFormat, PanelTextsAreLimitedAndNormalised)
{
    // edit changes panel fields, key and written give the ini key and its expected text, and
    // panel_after checks what the save put back into the panel.
    struct Case {
        const char* what;
        std::function<void(MachineFormat&)> edit;
        const char* key;
        const char* written;
        std::function<void(const MachineFormat&)> panel_after;
    };
    // The character delay is limited to 0..100 and rounded: 250 gives 100, -5 gives 0, 12.6 gives
    // 13. Ports 0 and 300 become 1 while 255 is kept, and device names and paths stay as they are.
    // An extension without a dot gains one, and an empty extension becomes ".*". The normalised
    // text also replaces the panel text.
    const Case cases[] = {
        {"character delay above the limit", [](MachineFormat& p) { p.punch_wait = str("250"); }, "PunchWait", "100",
         [](const MachineFormat& p) { EXPECT_EQ(p.punch_wait, str("100")); }},
        {"negative character delay", [](MachineFormat& p) { p.punch_wait = str("-5"); }, "PunchWait", "0",
         [](const MachineFormat& p) { EXPECT_EQ(p.punch_wait, str("0")); }},
        {"character delay rounded", [](MachineFormat& p) { p.punch_wait = str("12.6"); }, "PunchWait", "13",
         [](const MachineFormat& p) { EXPECT_EQ(p.punch_wait, str("13")); }},
        {"port 0", [](MachineFormat& p) { p.comm_port = str("0"); }, "CommPort", "1",
         [](const MachineFormat& p) { EXPECT_EQ(p.comm_port, str("1")); }},
        {"port 300", [](MachineFormat& p) { p.comm_port = str("300"); }, "CommPort", "1",
         [](const MachineFormat& p) { EXPECT_EQ(p.comm_port, str("1")); }},
        {"port 255", [](MachineFormat& p) { p.comm_port = str("255"); }, "CommPort", "255",
         [](const MachineFormat& p) { EXPECT_EQ(p.comm_port, str("255")); }},
        {"device name", [](MachineFormat& p) { p.comm_port = str("ttyUSB0"); }, "CommPort", "ttyUSB0",
         [](const MachineFormat& p) { EXPECT_EQ(p.comm_port, str("ttyUSB0")); }},
        {"device path", [](MachineFormat& p) { p.comm_port = str("/dev/ttyUSB0"); }, "CommPort", "/dev/ttyUSB0",
         [](const MachineFormat& p) { EXPECT_EQ(p.comm_port, str("/dev/ttyUSB0")); }},
        {"pseudo terminal", [](MachineFormat& p) { p.comm_port = str("/dev/pts/5"); }, "CommPort", "/dev/pts/5",
         [](const MachineFormat&) {}},
        {"extension without dot", [](MachineFormat& p) { p.default_ext = str("nc"); }, "DefaultExt", ".nc",
         [](const MachineFormat& p) { EXPECT_EQ(p.default_ext, str(".nc")); }},
        {"empty extension", [](MachineFormat& p) { p.default_ext = QString(); }, "DefaultExt", ".*",
         [](const MachineFormat& p) { EXPECT_EQ(p.default_ext, str(".*")); }},
        {"extension with dot kept", [](MachineFormat& p) { p.default_ext = str("prog.tap"); }, "DefaultExt", "prog.tap",
         [](const MachineFormat&) {}},
        {"folder as it stands", [](MachineFormat& p) { p.default_dir = str("/nc/mill"); }, "DefaultDir", "/nc/mill",
         [](const MachineFormat&) {}},
        {"hardware handshake", [](MachineFormat& p) { p.handshake_cts = true; }, "CommHandshake", "4",
         [](const MachineFormat&) {}},
        {"no parity", [](MachineFormat& p) { p.even_parity = false; }, "CommParity", "N", [](const MachineFormat&) {}},
        {"8 data bits", [](MachineFormat& p) { p.data_bits8 = true; }, "CommDataBits", "8", [](const MachineFormat&) {}},
        {"1 stop bit", [](MachineFormat& p) { p.stop_bits1 = true; }, "CommStopBits", "1", [](const MachineFormat&) {}},
        {"select start", [](MachineFormat& p) { p.select_start = true; }, "SelectStart", "1", [](const MachineFormat&) {}},
        {"file type", [](MachineFormat& p) { p.file_type = 2; }, "FileType", "2", [](const MachineFormat&) {}},
        {"after-string", [](MachineFormat& p) { p.after_string = str("%<13><10>"); }, "AfterString", "%<13><10>",
         [](const MachineFormat&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The panel is reset for every case; only the edited key is checked, so earlier saves into
        // the same file do not matter.
        app.ctx->panel = MachineFormat{};
        c.edit(app.ctx->panel);
        save();
        EXPECT_EQ(ini_value(app, "Mill", c.key), str(c.written));
        c.panel_after(app.ctx->panel);
    }
}

TEST_F(SaveMachineFormat, ValuesOnlyTheFileCouldHoldAreReplaced)
{
    // Handshake 5, parity ODD and both Use keys set to 1 can only come from a hand-written file.
    app.write_ini("[Mill]\r\nCommHandshake=5\r\nCommParity=ODD\r\nUseSubprograms=1\r\nUseLOOP=1\r\nInputFilter=in.vbs\r\n");
    load_machine_format(*app.ctx, QStringLiteral("Mill"));
    // Loading leaves the file alone.
    EXPECT_EQ(ini_value(app, "Mill", "UseSubprograms"), str("1"));
    EXPECT_EQ(app.ctx->copy.handshake, Handshake::HardwareVariant);

    save();
    // The save writes from the panel, which cannot show these values: handshake 5 becomes 0, ODD
    // becomes N, both Use keys become 0, and the copies follow.
    EXPECT_EQ(ini_value(app, "Mill", "CommHandshake"), str("0"));
    EXPECT_EQ(ini_value(app, "Mill", "CommParity"), str("N"));
    EXPECT_EQ(ini_value(app, "Mill", "UseSubprograms"), str("0"));
    EXPECT_EQ(ini_value(app, "Mill", "UseLOOP"), str("0"));
    EXPECT_EQ(ini_value(app, "Mill", "InputFilter"), str("in.vbs")); // never written by the program
    EXPECT_EQ(app.ctx->copy.handshake, Handshake::Software);
    EXPECT_EQ(app.ctx->copy.parity, u'N');
}

TEST_F(SaveMachineFormat, SavedFormatLoadsBackTheSame)
{
    MachineFormat& p = app.ctx->panel;
    change_common_keys(*app.ctx);
    p.default_dir = str("/nc/mill/");
    p.after_string = str("M30");
    p.file_type = 1;
    save();
    // Taken after the save, because the save may have normalised the panel text.
    const MachineFormat saved = p;

    // A second TestApp with its own context reads the saved bytes, so nothing can carry over
    // through the first context.
    TestApp other;
    other.write_ini(app.read_ini());
    load_global_settings(*other.ctx);
    load_machine_format(*other.ctx, QStringLiteral("Mill"));
    const MachineFormat& q = other.ctx->panel;
    EXPECT_EQ(q.comm_port, saved.comm_port);
    EXPECT_EQ(q.baud_text, saved.baud_text);
    EXPECT_EQ(q.handshake_cts, saved.handshake_cts);
    EXPECT_EQ(q.punch_wait, saved.punch_wait);
    EXPECT_EQ(q.even_parity, saved.even_parity);
    EXPECT_EQ(q.data_bits8, saved.data_bits8);
    EXPECT_EQ(q.stop_bits1, saved.stop_bits1);
    EXPECT_EQ(q.wait_for_signal, saved.wait_for_signal);
    EXPECT_EQ(q.select_start, saved.select_start);
    EXPECT_EQ(q.default_dir, saved.default_dir);
    EXPECT_EQ(q.default_ext, saved.default_ext);
    EXPECT_EQ(q.filter_files, saved.filter_files);
    EXPECT_EQ(q.after_receive_timer, saved.after_receive_timer);
    EXPECT_EQ(q.strip_blank_lines, saved.strip_blank_lines);
    EXPECT_EQ(q.after_string, saved.after_string);
    EXPECT_EQ(q.file_type, saved.file_type);
    // AutoKeyboard was written to the global section, so only load_global_settings brings it back.
    EXPECT_FALSE(other.ctx->auto_keyboard);
}

TEST_F(SaveMachineFormat, RefreshesTheCopiesAndReopensThePort)
{
    // The starting point from SetUp: the port runs at the default 4800.
    EXPECT_EQ(app.port->baud_rate(), 4800);
    MachineFormat& p = app.ctx->panel;
    p.baud_text = str("19200");
    p.comm_port = str("2");
    p.data_bits8 = true;
    p.punch_wait = str("7");
    app.ctx->settings_changed = true;
    // Buttons are disabled first, so the check afterwards shows that the save's reset enabled
    // them.
    app.ctx->window_state.set_buttons_enabled(false);
    save();
    EXPECT_FALSE(app.ctx->settings_changed);
    EXPECT_EQ(app.ctx->copy.baud, 19200);
    EXPECT_EQ(app.ctx->copy.port, (PortId{2, QString()}));
    EXPECT_EQ(app.ctx->copy.data_bits, 8);
    EXPECT_EQ(app.ctx->copy.punch_wait, 7);
    EXPECT_TRUE(app.port->is_open());
    EXPECT_EQ(app.port->baud_rate(), 19200);
    EXPECT_EQ(app.port->settings().data_bits, 8);
    // Port number 2 opens /dev/ttyS1.
    EXPECT_EQ(app.port->device(), str("/dev/ttyS1"));
    // The reset at the end shows the port state and brings the buttons back.
    EXPECT_EQ(app.host.status, str("COM2 Ready"));
    EXPECT_TRUE(app.host.buttons_enabled);
}

// The exact bytes a save leaves in dnc.ini, for a new file and for a hand-edited one;
// loading such a file and saving it again gives the same bytes.
TEST(SavedSettingsFile, WritesTheseBytesAndALoadSavesThemBackUnchanged)
{
    struct Case {
        const char* what;
        QByteArray before; // empty: no dnc.ini yet
        std::function<void(AppContext&)> edit;
        QByteArray after;
    };
    // For a new file, the record comes out in writing order followed by the global section. An
    // after-string with outer blanks is quoted, and the non-ASCII letter in the folder is written
    // as a single byte, not a UTF-8 pair.
    const Case cases[] = {
        {"every key set away from its default, new file", "",
         [](AppContext& ctx) {
             MachineFormat& p = ctx.panel;
             change_common_keys(ctx);
             p.default_dir = QStringLiteral("/nc/Fr\u00e4se/");
             p.after_string = str(" %<13><10>M30 ");
             p.file_type = 2;
         },
         "[Mill]\r\n"
         "CommPort=/dev/ttyUSB1\r\n"
         "CommBaudRate=9600\r\n"
         "CommHandshake=4\r\n"
         "CommParity=N\r\n"
         "CommDataBits=8\r\n"
         "CommStopBits=1\r\n"
         "WaitForSignal=0\r\n"
         "PunchWait=20\r\n"
         "DefaultDir=/nc/Fr\xe4" "se/\r\n"
         "SelectStart=1\r\n"
         "UseSubprograms=0\r\n"
         "UseLOOP=0\r\n"
         "DefaultExt=.nc\r\n"
         "FilterFiles=1\r\n"
         "FileType=2\r\n"
         "AfterReceiveTimer=1\r\n"
         "StripBlankLines=1\r\n"
         "AfterString=\" %<13><10>M30 \"\r\n"
         "[Harbeck]\r\n"
         "AutoKeyboard=0\r\n"},
        {"hand-edited file: spelling, comments, unwritten keys and other sections kept",
         "; shop settings\r\n"
         "[Harbeck]\r\n"
         "LastMachine=Mill\r\n"
         "\r\n"
         "[mill]\r\n"
         "commport=3\r\n"
         "CommHandshake=5\r\n"
         "CommParity=ODD\r\n"
         "UseSubprograms=1\r\n"
         "; keep me\r\n"
         "InputFilter=in.vbs\r\n"
         "SendEvent=start.vbs\r\n"
         "AutoReceiveSeconds=4\r\n"
         "PunchWait=250\r\n"
         "DefaultExt=nc\r\n"
         "\r\n"
         "[Lathe]\r\n"
         "CommPort=2\r\n"
         "[Dirs]\r\n"
         "Dir0=Progs,/progs\r\n",
         [](AppContext& ctx) {
             // Port 300 is written as 1, the delay text "2*5" as 10, and the empty extension as
             // ".*". Keys already present are updated in place with their spelling, and missing
             // keys are added before the section's trailing blank line. Comments and keys the
             // program does not write are kept, and AutoKeyboard is added after LastMachine.
             ctx.panel.comm_port = str("300");
             ctx.panel.punch_wait = str("2*5");
             ctx.panel.default_ext = QString();
         },
         "; shop settings\r\n"
         "[Harbeck]\r\n"
         "LastMachine=Mill\r\n"
         "AutoKeyboard=1\r\n"
         "\r\n"
         "[mill]\r\n"
         "commport=1\r\n"
         "CommHandshake=0\r\n"
         "CommParity=N\r\n"
         "UseSubprograms=0\r\n"
         "; keep me\r\n"
         "InputFilter=in.vbs\r\n"
         "SendEvent=start.vbs\r\n"
         "AutoReceiveSeconds=4\r\n"
         "PunchWait=10\r\n"
         "DefaultExt=.*\r\n"
         "CommBaudRate=4800\r\n"
         "CommDataBits=7\r\n"
         "CommStopBits=2\r\n"
         "WaitForSignal=1\r\n"
         "DefaultDir=/\r\n"
         "SelectStart=0\r\n"
         "UseLOOP=0\r\n"
         "FilterFiles=0\r\n"
         "FileType=0\r\n"
         "AfterReceiveTimer=0\r\n"
         "StripBlankLines=0\r\n"
         "AfterString=\r\n"
         "\r\n"
         "[Lathe]\r\n"
         "CommPort=2\r\n"
         "[Dirs]\r\n"
         "Dir0=Progs,/progs\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp fresh;
        AppContext& ctx = *fresh.ctx;
        ctx.machine_dropdown = QStringLiteral("Mill");
        // An empty before means no dnc.ini exists when loading starts.
        if (!c.before.isEmpty())
            fresh.write_ini(c.before);
        load_global_settings(ctx);
        load_machine_format(ctx, QStringLiteral("Mill"));
        c.edit(ctx);
        // Taken just before the save, so the replacement count below covers the save alone.
        const unsigned long replaced = ctx.ini_cache.replacements();
        save_machine_format(ctx, QStringLiteral("Mill"));
        EXPECT_EQ(fresh.read_ini(), c.after);
        EXPECT_EQ(ctx.ini_cache.replacements(), replaced + 1); // the whole record in one write

        // Loading the saved file and saving it again must give the same bytes.
        load_machine_format(ctx, QStringLiteral("Mill"));
        save_machine_format(ctx, QStringLiteral("Mill"));
        EXPECT_EQ(fresh.read_ini(), c.after);
    }
}

// While it lives, the process may write no file longer than a few bytes, so that
// replacing dnc.ini fails (for root too).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so going over the limit makes the write fail with an error instead
    // of ending the test process.
    FileSizeLimit()
    {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit tight = old_;
        // Eight bytes is less than any dnc.ini these tests write, so the replacement cannot
        // finish.
        tight.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    // The limit is restored before the handler, so no write can meet the tight limit after the
    // signal is no longer ignored.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    // The limit as it was before, restored on destruction.
    rlimit old_{};
    // The SIGXFSZ handler as it was before.
    void (*old_handler_)(int) = nullptr;
};

// A save that cannot be done changes nothing: not the file, not the panel (so the operator
// can correct the text), not the copies, and the format still counts as changed.
TEST_F(SaveMachineFormat, AFailedSaveLeavesFilePanelCopiesAndFlagAsTheyWere)
{
    // The exception type the save threw.
    enum class Error { Conversion, Write };
    struct Case {
        const char* what;
        const char* port;
        const char* baud;
        bool block_writes;
        Error error;
    };
    // Port texts that are empty, contain a blank, a fraction or arithmetic fail conversion, and so
    // does an empty baud rate. Port 300 alone would fall back to 1, so only with a valid baud rate
    // does the case reach the write and fail there.
    const Case cases[] = {
        {"empty port", "", "9600", false, Error::Conversion},
        {"port with a blank", "1 2", "9600", false, Error::Conversion},
        {"port with a fraction", "3.5", "9600", false, Error::Conversion},
        {"port as arithmetic", "1+2", "9600", false, Error::Conversion},
        {"no baud rate selected", "2", "", false, Error::Conversion},
        {"port out of range and no baud rate selected", "300", "", false, Error::Conversion},
        {"the file cannot be replaced", "300", "9600", true, Error::Write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Port 7 and UseSubprograms=1 in the file make any partial write or copy refresh visible.
        app.write_ini("[Harbeck]\r\nAutoKeyboard=0\r\n[Mill]\r\nCommPort=7\r\nUseSubprograms=1\r\n");
        load_machine_format(*app.ctx, QStringLiteral("Mill"));
        // The port is closed, the status history cleared and the buttons disabled, so any reopen
        // or reset during the failed save would show.
        app.ctx->link.close_port();
        app.host.status_history.clear();
        app.ctx->window_state.set_buttons_enabled(false);
        MachineFormat& p = app.ctx->panel;
        p.comm_port = str(c.port);
        p.baud_text = str(c.baud);
        // Each of these panel values would be normalised by a successful save, so an unchanged
        // panel shows no normalisation was kept.
        p.punch_wait = str("250");
        p.default_ext = str("nc");
        p.handshake_cts = true;
        p.even_parity = false;
        p.data_bits8 = true;
        p.file_type = 1;
        app.ctx->auto_keyboard = true;
        app.ctx->settings_changed = true;
        const QByteArray file_before = app.read_ini();
        const MachineFormat panel_before = p;
        const FormatCopy copy_before = app.ctx->copy;
        const unsigned long replaced = app.ctx->ini_cache.replacements();

        std::optional<Error> thrown;
        {
            // The limit is scoped to this block, so it is lifted before the file is read back.
            std::optional<FileSizeLimit> limit;
            if (c.block_writes)
                limit.emplace();
            // Only the two expected exception types are caught; any other exception escapes and
            // fails the test.
            try {
                save();
            } catch (const ConversionError&) {
                thrown = Error::Conversion;
            } catch (const ProfileWriteError&) {
                thrown = Error::Write;
            }
        }
        EXPECT_EQ(thrown, c.error);
        EXPECT_EQ(app.read_ini(), file_before);
        EXPECT_EQ(app.ctx->ini_cache.replacements(), replaced);
        EXPECT_TRUE(app.ctx->settings_changed);
        EXPECT_TRUE(app.ctx->panel == panel_before);
        EXPECT_TRUE(app.ctx->copy == copy_before);
        // The copy still holds port 7 from the file, not the port typed into the panel.
        EXPECT_EQ(app.ctx->copy.port, (PortId{7, QString()}));
        // No reopening and no reset.
        EXPECT_FALSE(app.port->is_open());
        EXPECT_TRUE(app.host.status_history.isEmpty());
        EXPECT_FALSE(app.host.buttons_enabled);
        // No file but dnc.ini, as QSaveFile leaves no temporary behind.
        EXPECT_EQ(QDir(app.ctx->data_folder).entryList({str("*.ini*")}, QDir::Files | QDir::Hidden),
                  QStringList{str("dnc.ini")});
    }
}

} // namespace
