// Every place the program writes a file, made to fail midway: the save panel, the
// script output file, and what a receive leaves in the editor when it is cut short.
// The Mazatrol receive file is in tests/mazatrol/protocol_receive_write_test.cpp, the
// command line in tests/cli/cli_write_fault_test.cpp.
#include "app/window_actions.h"
#include "base/message_box.h"
#include "base/safe_file_writer.h"
#include "files/program_files.h"
#include "script/script_test_helpers.h"
#include "support/file_faults.h"
#include "support/test_context.h"
#include "transfer/engine_fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString reason_of(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

const QByteArray kOld = "%\r\nO1 (THE OLD PROGRAM)\r\nM30\r\n%\r\n";

class SavePanelFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx().browser.window_shown = true;
        folder = ctx().data_folder + "progs/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ctx().panel.default_ext = ".nc";
        ctx().browser.list_folder(folder);
    }

    AppContext& ctx() { return *app.ctx; }
    ProgramFiles& files() { return app.ctx->files; }
    QStringList folder_files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Loads O1.nc (the old program), changes nothing, and saves a new text over it.
    void save_over_old_file(const QStringList& new_lines)
    {
        write_bytes(folder + "O1.nc", kOld);
        ctx().document.set_modified(false);
        files().load_program(folder + "O1.nc");
        ASSERT_FALSE(ctx().document.modified());
        ctx().document.clear();
        for (const QString& l : new_lines)
            ctx().document.append_line(l);
        ctx().document.set_modified(false); // as if nothing said the text changed
        files().open_save_panel_for_editor();
        files().save_panel.file_name = "O1.nc";
        app.host.answers = {AnswerYes}; // overwrite
        files().confirm_save_panel();
    }

    // What a failed save must leave: the old file whole, no temporary file, the panel
    // open, the text in the editor and marked unsaved, the reason in the message.
    void expect_failed_save(const QString& reason, const QStringList& lines)
    {
        EXPECT_EQ(read_bytes(folder + "O1.nc"), kOld);
        EXPECT_EQ(folder_files(), QStringList{"O1.nc"});
        EXPECT_TRUE(files().save_panel.visible);
        EXPECT_TRUE(ctx().document.modified());
        EXPECT_NE(app.host.status, "File Saved");
        QStringList in_editor;
        for (int n = 1; n <= ctx().document.line_count(); ++n)
            in_editor << ctx().document.line_text(n);
        EXPECT_EQ(in_editor, lines);
        ASSERT_FALSE(app.host.messages.isEmpty());
        const QString& message = app.host.messages.back();
        EXPECT_TRUE(message.startsWith("Cannot create file \"" + folder + "O1.nc\". " + reason)) << message.toStdString();
    }

    TestApp app;
    QString folder;
};

TEST_F(SavePanelFaultTest, EveryStepOfTheSaveThatFailsKeepsTheOldFileAndTheText)
{
    const QStringList lines{"%", "O2 (NEW)", "G01 X1", "M30", "%"};
    for (const char* step : {"create", "write", "sync", "close", "rename"}) {
        SCOPED_TRACE(step);
        app.host.messages.clear();
        ctx().write_fault = [step](const char* s) { return std::strcmp(s, step) == 0 ? ENOSPC : 0; };
        save_over_old_file(lines);
        ctx().write_fault = nullptr;
        expect_failed_save(reason_of(ENOSPC), lines);
        files().cancel_save_panel();
    }
}

TEST_F(SavePanelFaultTest, ASaveStoppedBySizeLimitKeepsTheOldFileAndTheText)
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("N%1 G01 X%2 Y7.5").arg(i).arg(i * 0.25);
    {
        FileSizeLimit limit(16 * 1024);
        save_over_old_file(lines);
    }
    expect_failed_save(reason_of(EFBIG), lines);
    // Once the disk has room the same panel saves.
    app.host.answers = {AnswerYes};
    files().confirm_save_panel();
    EXPECT_FALSE(files().save_panel.visible);
    EXPECT_FALSE(ctx().document.modified());
    EXPECT_EQ(app.host.status, "File Saved");
    EXPECT_EQ(read_bytes(folder + "O1.nc"), ctx().document.save_bytes());
}

TEST_F(SavePanelFaultTest, ASaveOntoAFullDiskKeepsTheOldFileAndTheText)
{
    const QString disk_folder = ctx().data_folder + "disk";
    SmallDisk disk(disk_folder, 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    folder = disk_folder + "/";
    ctx().browser.list_folder(folder);
    write_bytes(folder + "O1.nc", kOld);
    ASSERT_TRUE(disk.fill());
    const QStringList lines{"%", "O3", "M30", "%"};
    files().load_program(folder + "O1.nc");
    ctx().document.clear();
    for (const QString& l : lines)
        ctx().document.append_line(l);
    files().open_save_panel_for_editor();
    files().save_panel.file_name = "O1.nc";
    app.host.answers = {AnswerYes};
    files().confirm_save_panel();
    EXPECT_EQ(read_bytes(folder + "O1.nc"), kOld);
    EXPECT_EQ(folder_files(), (QStringList{"O1.nc", "filler"}));
    EXPECT_TRUE(ctx().document.modified());
    ASSERT_FALSE(app.host.messages.isEmpty());
    EXPECT_TRUE(app.host.messages.back().contains(reason_of(ENOSPC))) << app.host.messages.back().toStdString();
}

// The window's receive, cut short by Reset: the lines stay in the editor, unsaved.
struct ReceiveResetTest : EngineFixture {};

TEST_F(ReceiveResetTest, ResetDuringAReceiveKeepsTheLinesAsUnsavedText)
{
    start(0, false);
    ASSERT_TRUE(ctx().controller().start_receive());
    machine_says("%\r\nO1\r\nN1 G01\r\n");
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 3; }));
    ctx().controller().reset();
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
    EXPECT_EQ(ctx().document.line_count(), 3);
    EXPECT_EQ(ctx().document.line_text(3), "N1 G01");
    EXPECT_TRUE(ctx().document.modified());
    // So Receive (or loading a file) asks before the lines go.
    app->host.answers = {AnswerCancel};
    EXPECT_FALSE(receive_checked(ctx()));
    EXPECT_EQ(ctx().document.line_count(), 3);
}

TEST_F(ReceiveResetTest, ResetBeforeAnyLineLeavesNothingUnsaved)
{
    start(0, false);
    ASSERT_TRUE(ctx().controller().start_receive());
    ctx().controller().reset();
    EXPECT_TRUE(ctx().document.empty());
    EXPECT_FALSE(ctx().document.modified());
}

TEST_F(ReceiveResetTest, ASendDoesNotMarkTheTextUnsaved)
{
    start(0, false);
    set_program({"%", "O1", "%"});
    ctx().document.set_modified(false);
    ASSERT_TRUE(ctx().controller().start_send());
    ctx().controller().reset();
    EXPECT_FALSE(ctx().document.modified());
}

// The script output file is written in place as a log: a write the system refuses ends
// the script with the system's reason, never silently.
struct ScriptOutputFaultTest : ::testing::Test {
    AppContext& ctx() { return *app.ctx; }
    QByteArray path(const char* name) const { return app.data_path(QString::fromLatin1(name)).toUtf8(); }
    TestApp app;
};

TEST_F(ScriptOutputFaultTest, AWriteStoppedMidwayEndsTheScriptWithTheReason)
{
    QString error;
    {
        FileSizeLimit limit(1000);
        error = script_error(ctx(), "CreateFile('" + path("log.txt") +
                                        "') for i = 1, 200 do WriteToFile('N' .. i .. ' G01 X1.5') end");
    }
    EXPECT_TRUE(error.contains("WriteToFile: Cannot write file \"" + QString::fromUtf8(path("log.txt")) + "\". " +
                               reason_of(EFBIG)))
        << error.toStdString();
    // The lines before the limit are there, whole up to the limit, to read.
    const QByteArray log = read_bytes(QString::fromUtf8(path("log.txt")));
    EXPECT_EQ(log.size(), 1000);
    EXPECT_TRUE(log.startsWith("N1 G01 X1.5\r\nN2 G01 X1.5\r\n"));
}

TEST_F(ScriptOutputFaultTest, AFailedSyncAtCloseFileEndsTheScriptWithTheReason)
{
    ctx().write_fault = [](const char* step) { return std::strcmp(step, "sync") == 0 ? EIO : 0; };
    const QString error =
        script_error(ctx(), "CreateFile('" + path("log.txt") + "') WriteToFile('N1') CloseFile() Global1 = 'after'");
    ctx().write_fault = nullptr;
    EXPECT_TRUE(error.contains("CloseFile: Cannot write file")) << error.toStdString();
    EXPECT_TRUE(error.contains(reason_of(EIO))) << error.toStdString();
    EXPECT_FALSE(ctx().script.script_output_file) << "closed anyway";
}

TEST_F(ScriptOutputFaultTest, AFullDeviceIsReportedAtTheLine)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const QString error = script_error(ctx(), "CreateFile('/dev/full') WriteToFile('N1')");
    EXPECT_TRUE(error.contains("WriteToFile: Cannot write file \"/dev/full\". " + reason_of(ENOSPC)))
        << error.toStdString();
}

} // namespace
