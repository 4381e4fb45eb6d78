/*
 * Covers the script functions that touch files outside the editor. These are the single output
 * file written by CreateFile, WriteToFile and CloseFile, OpenFile for reading, ExecuteFile handed
 * to the host, and FileNameFromList read from the file browser. The output file is held in
 * ctx().script.script_output_file and survives between runs until CloseFile or ScriptReset clears
 * it. Each test checks the bytes left on disk with read_file, or the error text returned by
 * script_error.
 */
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include <QDir>

namespace {

struct ScriptFileTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
    // Gives a name in the app's data folder as UTF-8, ready to paste between quotes in Lua source.
    QByteArray path(const char* name) const { return app.data_path(QString::fromLatin1(name)).toUtf8(); }
};

TEST_F(ScriptFileTest, TheOutputFileCollectsLinesAcrossRunsUntilClosed)
{
    write_file(QString::fromUtf8(path("log.txt")), "old contents\r\n");
    // CreateFile drops the old contents, and WriteToFile adds CR LF. The UTF-8 text, given as Lua
    // byte escapes, is stored as its single Windows-1252 byte.
    run_script(ctx(), "CreateFile('" + path("log.txt") + "') WriteToFile('N1 \\226\\130\\172')");
    EXPECT_EQ(read_file(QString::fromUtf8(path("log.txt"))), "N1 \x80\r\n");
    // A second run still writes to the file opened in the first. GetIOLine outside a transfer
    // gives an empty line, so only CR LF is added, and the second CloseFile leaves the file
    // closed.
    run_script(ctx(), "WriteToFile(GetIOLine()) CloseFile() CloseFile()");
    EXPECT_EQ(read_file(QString::fromUtf8(path("log.txt"))), "N1 \x80\r\n\r\n");
    EXPECT_FALSE(ctx().script.script_output_file);
}

// The output file is Windows-1252: a character it has no byte for ends the script
// with the function's name, and nothing of that line is written.
TEST_F(ScriptFileTest, ATextTheCodePageCannotHoldIsRefusedNotWrittenAsQuestionMarks)
{
    const QString log = QString::fromUtf8(path("log.txt"));
    const QString error = script_error(ctx(), "CreateFile('" + path("log.txt") + "') WriteToFile('N1') "
                                              "WriteToFile('N2 \\206\\169') WriteToFile('N3')");
    EXPECT_TRUE(error.startsWith(QStringLiteral("test.lua:1: WriteToFile: \"") + QChar(0x3A9) + u'"'))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("Windows-1252"))) << error.toStdString();
    run_script(ctx(), "CloseFile()");
    // N1 was written before the error, N2 was refused, and N3 never ran, yet the file stayed open
    // until CloseFile.
    EXPECT_EQ(read_file(log), "N1\r\n");
}

TEST_F(ScriptFileTest, FileErrorsEndTheRun)
{
    write_file(QString::fromUtf8(path("in.txt")), "x");
    struct Case {
        QByteArray source;
        const char* message;
    };
    const Case cases[] = {
        {"WriteToFile('x')", "WriteToFile: No file is open for writing"},
        {"OpenFile('" + path("in.txt") + "') WriteToFile('x')", "is open for reading, not for writing"},
        {"OpenFile('" + path("nothing.txt") + "')", "OpenFile: Cannot open file"},
        {"CreateFile('" + path("no/such/dir.txt") + "')", "CreateFile: Cannot open file"},
    };
    for (const Case& c : cases) {
        const QString error = script_error(ctx(), c.source);
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.source.constData() << " gave " << error.toStdString();
    }
    // The refused write did not touch the file opened for reading.
    EXPECT_EQ(read_file(QString::fromUtf8(path("in.txt"))), "x");
}

TEST_F(ScriptFileTest, ScriptResetClosesTheOutputFile)
{
    run_script(ctx(), "CreateFile('" + path("r.txt") + "') ScriptReset() WriteToFile('never')");
    EXPECT_FALSE(ctx().script.script_output_file);
    // CreateFile left the file empty, and the write after the reset found no open file.
    EXPECT_EQ(read_file(QString::fromUtf8(path("r.txt"))), "");
}

TEST_F(ScriptFileTest, ExecuteFileHandsFileAndParameterToTheHost)
{
    QStringList opened;
    // Replacing shell_open lets the test see each file and parameter exactly as the script passed
    // them, whether empty or holding a space.
    ctx().script.shell_open = [&](const QString& file, const QString& param) { opened << file << param; };
    run_script(ctx(), "ExecuteFile('/nc/setup.pdf', '') ExecuteFile('/usr/bin/viewer', 'part 1.nc')");
    EXPECT_EQ(opened, (QStringList{"/nc/setup.pdf", "", "/usr/bin/viewer", "part 1.nc"}));
}

TEST_F(ScriptFileTest, FileNameFromListNamesTheClickedItemWhileTheListHasASelection)
{
    EXPECT_EQ(lua_value(ctx(), "FileNameFromList()"), QString());
    QDir(app.dir.path()).mkdir(QStringLiteral("sub"));
    write_file(app.data_path(QStringLiteral("P1.nc")), "%\r\n");
    ctx().browser.window_shown = true;
    ctx().browser.list_folder(app.dir.path());
    const auto& items = ctx().browser.items();
    int file = -1, folder = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (items[static_cast<size_t>(i)].text == QLatin1String("P1.nc"))
            file = i;
        if (items[static_cast<size_t>(i)].text == QLatin1String("sub"))
            folder = i;
    }
    ASSERT_GE(file, 0);
    ASSERT_GE(folder, 0);
    ctx().browser.select(file);
    // Selecting alone gives nothing; only item_click sets the name. Selecting a folder afterwards
    // keeps the clicked file, while clearing the selection with -1 clears the result.
    EXPECT_EQ(lua_value(ctx(), "FileNameFromList()"), QString()); // selected, never clicked
    ctx().browser.item_click(file);
    EXPECT_EQ(lua_value(ctx(), "FileNameFromList()"), ctx().current_folder + QStringLiteral("P1.nc"));
    ctx().browser.select(folder);
    EXPECT_EQ(lua_value(ctx(), "FileNameFromList()"), ctx().current_folder + QStringLiteral("P1.nc"));
    ctx().browser.select(-1);
    EXPECT_EQ(lua_value(ctx(), "FileNameFromList()"), QString());
}

} // namespace
