/*
 * Runs the command-line program's script command as a child process against a temporary data
 * folder, then checks its exit code, standard output and standard error. The fixture writes a
 * settings file and a small program into the folder. run puts the script command and the
 * data-folder option in front of each test's arguments. The tests cover printing an edited program
 * with line feeds, saving it with CR LF through --out, starting with no program, a message box, a
 * failing script, a missing script, and a call with no arguments.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exit_code = -1;
    QByteArray out;
    QString err;
};

struct ScriptCliTest : ::testing::Test {
    ScriptCliTest()
    {
        // A format whose port is not there: the script's editing needs no port.
        write("dnc.ini", "[Harbeck]\r\nLastMachine=Lathe\r\n[Lathe]\r\nCommPort=/dev/velmora-no-such-port\r\n");
        // The program is written with CR LF endings, while standard output is expected to use
        // plain line feeds, so the tests check how line endings are converted.
        write("P1.nc", "%\r\nG01 X1\r\nG01 X2.5\r\n");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& content) const
    {
        QFile f(path(name));
        // ASSERT_TRUE in a void helper returns only from the helper: a failed open is reported,
        // but the caller carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        // A missing file reads as "(missing)", so the comparison fails with a value that shows the
        // cause.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    CliRun run(QStringList args) const
    {
        // The three prepends are done in reverse, so the command line reads: script,
        // --data-folder, the folder path, then the caller's arguments.
        args.prepend(dir.path());
        args.prepend(QStringLiteral("--data-folder"));
        args.prepend(QStringLiteral("script"));
        QProcess p;
        p.start(QStringLiteral(VELMORA_CLI_PATH), args);
        CliRun r;
        // A process still running after 30 seconds leaves exit_code at -1 with no output, and a
        // crash gives -2, so neither can pass as exit 0.
        if (!p.waitForFinished(30000))
            return r;
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir dir;
};

// The script offsets every X by 1, inserts a comment line above the program and appends M30, so
// three lines become five. Note writes the count to standard error, which is where the tests look
// for it.
const QByteArray edit_script = "for n = 1, LineCount() do SetLine(n, Offset_S('X', 1, GetLine(n))) end\n"
                               "InsertLine('(' .. UCase('edited') .. ')')\n"
                               "AddLine('M30')\n"
                               "Note('lines: ' .. LineCount())\n";

TEST_F(ScriptCliTest, EditsTheProgramAndPrintsItWithLineFeeds)
{
    write("edit.lua", edit_script);
    const CliRun r = run({path("edit.lua"), path("P1.nc")});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "(EDITED)\n%\nG01 X2.\nG01 X3.5\nM30\n");
    EXPECT_TRUE(r.err.contains(QLatin1String("lines: 5"))) << r.err.toStdString();
}

TEST_F(ScriptCliTest, WritesTheProgramToAFileAsProgramsAreSaved)
{
    write("edit.lua", edit_script);
    const CliRun r = run({path("edit.lua"), path("P1.nc"), QStringLiteral("--out"), path("out.nc")});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(read("out.nc"), "(EDITED)\r\n%\r\nG01 X2.\r\nG01 X3.5\r\nM30\r\n");
}

TEST_F(ScriptCliTest, WithoutAProgramTheScriptStartsFromAnEmptyEditor)
{
    // Now():sub(1, 2) keeps the first two characters of the timestamp text, the century digits of
    // the year.
    write("new.lua", "AddLine('O' .. Right('0000' .. 42, 4)) AddLine(Now():sub(1, 2))");
    const CliRun r = run({path("new.lua")});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "O0042\n20\n");
}

TEST_F(ScriptCliTest, AMessageBoxTakesItsFirstButton)
{
    // Stop asks Abort or Ignore: Abort halts the script, which still counts as success.
    write("stop.lua", "AddLine('before') Stop('Check the tool') AddLine('after')");
    const CliRun r = run({path("stop.lua")});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "before\n");
    EXPECT_TRUE(r.err.contains(QLatin1String("Check the tool")));
}

TEST_F(ScriptCliTest, AFailingScriptExitsWithItsError)
{
    write("bad.lua", "AddLine('x')\nGetLine(99)");
    const CliRun bad = run({path("bad.lua"), path("P1.nc")});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_TRUE(bad.err.contains(path("bad.lua") + QStringLiteral(":2: GetLine: List index out of bounds (98)")))
        << bad.err.toStdString();

    const CliRun missing = run({path("none.lua")});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_TRUE(missing.err.contains(QLatin1String("cannot open"))) << missing.err.toStdString();

    EXPECT_EQ(run({}).exit_code, 2);
}

} // namespace
