// Ctrl-C stops velmora-cli while a script never returns: a script run on its own and
// an output filter during a send on a real pseudo-terminal.
#include "support/cli_machine.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class CliScriptStopTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        stop_process(cli);
        stop_process(machine);
    }

    void start_cli(const QStringList& args)
    {
        cli.setWorkingDirectory(tmp.dir.path());
        cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForStarted(5000));
    }
    bool wait_for_stderr(const QByteArray& text, int timeout_ms = 20000)
    {
        QDeadlineTimer deadline(timeout_ms);
        while (!err.contains(text) && !deadline.hasExpired() && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(50);
            err += cli.readAllStandardError();
        }
        err += cli.readAllStandardError();
        return err.contains(text);
    }
    // Runs `loop.lua` (its first line edited, "looping" printed, then `loop`) on P1.nc
    // with no port to use, and waits until it loops.
    void start_looping_script(const QByteArray& loop)
    {
        ASSERT_TRUE(tmp.write("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=/dev/velmora-no-such-port\r\n"));
        ASSERT_TRUE(tmp.write("loop.lua", "SetLine(1, 'changed') print('looping') " + loop));
        ASSERT_TRUE(tmp.write("P1.nc", "%\r\nG01 X1\r\n"));
        start_cli({"script", "--data-folder", tmp.dir.path(), tmp.path("loop.lua"), tmp.path("P1.nc"), "--out",
                   tmp.path("OUT.nc")});
        ASSERT_TRUE(wait_for_stderr("looping")) << err.constData();
    }
    // Sends SIGINT and returns the exit code; the time to the exit goes to `took_ms`.
    int interrupt_and_finish(qint64& took_ms)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        if (!cli.waitForFinished(10000))
            return -1;
        took_ms = clock.elapsed();
        err += cli.readAllStandardError();
        out += cli.readAllStandardOutput();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    }

    TempFolder tmp;
    QProcess machine;
    QProcess cli;
    QByteArray err;
    QByteArray out;
};

TEST_F(CliScriptStopTest, CtrlCStopsAScriptThatNeverReturns)
{
    const QByteArray loops[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "while true do Wait(200) end",
        "string.find(('a'):rep(50000), '.-.-.-b')",
    };
    for (const QByteArray& loop : loops) {
        SCOPED_TRACE(loop.constData());
        err.clear();
        out.clear();
        ASSERT_NO_FATAL_FAILURE(start_looping_script(loop));
        qint64 took_ms = -1;
        EXPECT_EQ(interrupt_and_finish(took_ms), 1) << err.constData();
        EXPECT_LT(took_ms, 1000);
        EXPECT_TRUE(err.contains("stopped by Ctrl-C")) << err.constData();
        // The half-edited program is not written anywhere.
        EXPECT_FALSE(QFile::exists(tmp.path("OUT.nc")));
        EXPECT_EQ(out, QByteArray());
    }
}

// Where the script cannot step aside (here a message handler; the engine's tests hold
// the other places) Ctrl-C cannot reach it: the engine's stretch limit ends it, as a
// failed script, and the half-edited program is not written either.
TEST_F(CliScriptStopTest, ALoopWhereTheScriptCannotStepAsideEndsAtTheStretchLimit)
{
    ASSERT_NO_FATAL_FAILURE(start_looping_script("xpcall(error, function() while true do end end)"));
    qint64 took_ms = -1;
    EXPECT_EQ(interrupt_and_finish(took_ms), 1) << err.constData();
    EXPECT_LT(took_ms, 4500);
    EXPECT_TRUE(err.contains("The script ran for more than 3 s where it cannot step aside")) << err.constData();
    EXPECT_FALSE(QFile::exists(tmp.path("OUT.nc")));
    EXPECT_EQ(out, QByteArray());
}

// A finaliser that never returns, left for the engine's close, does not hold the
// program up at its end.
TEST_F(CliScriptStopTest, ALoopingFinaliserDoesNotKeepTheProgramFromEnding)
{
    ASSERT_TRUE(tmp.write("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=/dev/velmora-no-such-port\r\n"));
    ASSERT_TRUE(tmp.write("keep.lua", "SetLine(1, 'changed') keep = setmetatable({}, {__gc = function() while true do end end})"));
    ASSERT_TRUE(tmp.write("P1.nc", "%\r\nG01 X1\r\n"));
    start_cli({"script", "--data-folder", tmp.dir.path(), tmp.path("keep.lua"), tmp.path("P1.nc"), "--out",
               tmp.path("OUT.nc")});
    ASSERT_TRUE(cli.waitForFinished(10000)) << "still running";
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();
    EXPECT_EQ(QFile::exists(tmp.path("OUT.nc")), true);
}

TEST_F(CliScriptStopTest, CtrlCStopsAnOutputFilterThatNeverReturnsAndTheSend)
{
    const QByteArray pty = start_simulated_machine(machine, tmp.dir.path(), {});
    ASSERT_FALSE(pty.isEmpty());
    ASSERT_TRUE(tmp.write("filter.lua", "if GetIOLine() == 'N3' then print('looping') while true do end end"));
    ASSERT_TRUE(tmp.write("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + pty +
                                         "\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\nOutputFilter=" +
                                         tmp.path("filter.lua").toUtf8() + "\r\n"));
    ASSERT_TRUE(tmp.write("P1.nc", "N1\r\nN2\r\nN3\r\nN4\r\n"));
    start_cli({"send", "--data-folder", tmp.dir.path(), tmp.path("P1.nc")});
    ASSERT_TRUE(wait_for_stderr("looping")) << err.constData();
    qint64 took_ms = -1;
    EXPECT_EQ(interrupt_and_finish(took_ms), 1) << err.constData();
    EXPECT_LT(took_ms, 1000);
    EXPECT_TRUE(err.contains("Send Cancelled")) << err.constData();
}

} // namespace
