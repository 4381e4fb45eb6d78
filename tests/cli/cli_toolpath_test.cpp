/*
 * Runs velmora-cli plot and restart as a child process in a temporary folder whose dnc.ini defines
 * three machine formats. Each test compares the whole stdout with expected text, or checks the
 * exit code and a message on stderr. run_cli puts --data-folder right after the first argument, so
 * every call must pass the subcommand first.
 */
#include "support/cli_machine.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// velmora-cli plot and restart on program files, with the machine formats of a dnc.ini.
class CliToolpathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.dir.isValid());
        // M1 has no toolpath or restart keys. L1 sets a lathe kind and a rapid rate. T1 sets a
        // restart template whose parts, separated by |, become separate output lines, with {TOOL},
        // {X}, {Y}, {Z} and {FEED} filled in, as the T1 cases below show.
        ASSERT_TRUE(tmp.write("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=1\r\n"
                                         "[L1]\r\nToolpathKind=lathe\r\nRapidRate=1000\r\n"
                                         "[T1]\r\nRestartTemplate=(RESTART {TOOL})|G0 X{X} Y{Y}|G1 Z{Z} {FEED}\r\n"));
    }

    // Returns the exit code. It returns -1 when the command is still running after 30 s, after
    // killing it, and -2 when it did not exit normally.
    int run_cli(QStringList args)
    {
        args.insert(1, QStringLiteral("--data-folder"));
        args.insert(2, tmp.dir.path());
        QProcess cli;
        cli.setWorkingDirectory(tmp.dir.path());
        cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
        if (!cli.waitForFinished(30000)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        // out and err hold only the latest run; each case reads them before the next call replaces
        // them.
        out = cli.readAllStandardOutput();
        err = cli.readAllStandardError();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    }

    TempFolder tmp;
    QByteArray out;
    QByteArray err;
};

TEST_F(CliToolpathTest, PlotPrintsExtentsRunTimeAndSkippedBlocks)
{
    // The "#1=2" block is the one counted as not drawn. Y reads 5.000 to 5.000, so the position
    // before the first move is not part of the extents. The feed moves take 13.2 s (22 mm at 100
    // mm/min) and 7.2 s (120 mm at 1000 mm/min); with the rapid they give the 21 s shown.
    ASSERT_TRUE(tmp.write("mill.nc", "G21 G90\r\nG0 X-10 Y5 Z20\r\nG1 Z-2 F100\r\nG1 X110 F1000\r\n#1=2\r\n"));
    ASSERT_EQ(run_cli({"plot", "--format", "M1", "mill.nc", "--extents"}), 0) << err.constData();
    EXPECT_EQ(out, "Units: mm\nX: -10.000 to 110.000\nY: 5.000 to 5.000\nZ: -2.000 to 20.000\n"
                   "Run time: 0:00:21\nBlocks not drawn: 1\n");
}

TEST_F(CliToolpathTest, PlotReadsTheFormatsLatheKindAndRapidRate)
{
    // The feed move covers 10 mm of radius and 50 mm of Z, about 51 mm, which at 100 mm/min takes
    // about 30.6 s.
    ASSERT_TRUE(tmp.write("lathe.nc", "G98\nG0 X40 Z0\nG1 X20 Z-50 F100\n"));
    ASSERT_EQ(run_cli({"plot", "--format", "L1", "lathe.nc", "--extents"}), 0) << err.constData();
    // X as diameters; 20 mm of rapid at 1000 mm/min is 1.2 s of the 32.
    EXPECT_EQ(out, "Units: mm\nX: 20.000 to 40.000\nY: 0.000 to 0.000\nZ: -50.000 to 0.000\n"
                   "Run time: 0:00:32\nBlocks not drawn: 0\n");
}

TEST_F(CliToolpathTest, RestartByBlockToolAndLine)
{
    ASSERT_TRUE(tmp.write("part.nc", "N1 T3 M6\nN2 G0 X5 Y6 Z7\nN3 G1 Z-1 F80\nN4 X9\n"));
    struct Case {
        QStringList args;
        QByteArray expected;
    };
    // --block 4 resumes at N4, with the template filled from the state there. --tool 3 resumes at
    // the block after the T3 change, where nothing has moved yet, so the positions are 0. M1 has
    // no template and produces the longer preamble shown.
    const Case cases[] = {
        {{"--format", "T1", "--block", "4"}, "(RESTART T3)\nG0 X5. Y6.\nG1 Z-1. F80\nN4 X9\n"},
        {{"--format", "T1", "--tool", "3"}, "(RESTART T3)\nG0 X0. Y0.\nG1 Z0.\nN2 G0 X5 Y6 Z7\nN3 G1 Z-1 F80\nN4 X9\n"},
        {{"--format", "M1", "--line", "4"},
         "%\nG0 G40 G49 G80 G90 G21 G17 G94\nG54\nT3 M6\nM5\nG0 Z7.\nX5. Y6.\nM9\nG1 Z-1. F80\nG90 G1\nN4 X9\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_cli(QStringList{"restart", "part.nc"} + c.args), 0) << err.constData();
        EXPECT_EQ(out, c.expected) << c.args.join(u' ').toStdString();
    }
}

TEST_F(CliToolpathTest, RestartRefusesWhatTheProgramDoesNotHave)
{
    ASSERT_TRUE(tmp.write("part.nc", "N1 T3 M6\nN2 G0 X5\n"));
    struct Case {
        QStringList args;
        int code;
        const char* message;
    };
    // Code 1 is for a restart point the program lacks or a file that cannot be opened. Code 2 is
    // for a malformed number, no restart point at all, or two of them.
    const Case cases[] = {
        {{"part.nc", "--block", "99"}, 1, "has no block N99"},
        {{"part.nc", "--line", "3"}, 1, "has no line 3 (it has 2)"},
        {{"part.nc", "--tool", "4"}, 1, "has no block after a change to tool 4"},
        {{"part.nc", "--line", "x"}, 2, "--line needs a whole number"},
        {{"part.nc"}, 2, "Usage: velmora-cli restart"},
        {{"part.nc", "--line", "1", "--tool", "3"}, 2, "Usage: velmora-cli restart"},
        {{"missing.nc", "--line", "1"}, 1, "cannot open missing.nc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_cli(QStringList{"restart"} + c.args), c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.constData();
        // No failure prints anything on stdout.
        EXPECT_TRUE(out.isEmpty());
    }
}

} // namespace
