// velmora-cli against a machine on a real pseudo-terminal when the line misbehaves:
// the machine stops reading, goes away, or never gives the start signal.
#include "support/cli_machine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How many bytes a pseudo-terminal takes from a program writing byte by byte before
// it blocks, while nobody reads the other side. The system moves written bytes on to
// the reading side's buffer in the background, so it is filled until a pause frees
// no more room.
qsizetype pty_capacity()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    qsizetype n = 0;
    for (qsizetype before = -1; n != before;) {
        before = n;
        while (::write(slave, "x", 1) == 1)
            ++n;
        QThread::msleep(50);
    }
    ::close(slave);
    ::close(master);
    return n;
}

// CPU time a process has used, from /proc, in seconds.
double process_cpu_seconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses: utime is the 14th field.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class CliLineFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.dir.isValid()); }
    void TearDown() override
    {
        stop_process(cli);
        stop_process(machine);
    }

    QString path(const QString& name) const { return tmp.path(name); }

    // The machine on its terminal, and format M1 pointing at it with extra keys.
    void start_machine(const QStringList& args, const QByteArray& keys = {})
    {
        const QByteArray pty = start_simulated_machine(machine, tmp.dir.path(), args);
        ASSERT_FALSE(pty.isEmpty());
        ASSERT_TRUE(tmp.write("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + pty +
                                             "\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\n" + keys));
    }

    void start_cli(const QStringList& args) { ASSERT_TRUE(start_cli_in(cli, tmp.dir.path(), args)); }
    // Waits until the command line has written `text` on stderr.
    bool cli_says(const QByteArray& text, int timeout_ms = 10000) { return wait_for_stderr(cli, cli_stderr, text, timeout_ms); }
    // Waits for the command line to end; its exit code, or -1 when it did not.
    int cli_exit(int timeout_ms = 10000) { return wait_for_exit(cli, cli_stderr, timeout_ms); }

    void signal_machine(int sig) { ::kill(static_cast<pid_t>(machine.processId()), sig); }
    // The machine is gone at once, its end of the terminal closed by the system.
    void kill_machine()
    {
        signal_machine(SIGKILL);
        machine.waitForFinished(2000);
    }
    QByteArray stop_machine_and_read(const QString& saved)
    {
        signal_machine(SIGTERM);
        EXPECT_TRUE(machine.waitForFinished(5000));
        return tmp.read(saved);
    }

    TempFolder tmp;
    QProcess machine;
    QProcess cli;
    QByteArray cli_stderr;
};

// The machine reads nothing until it is told to. The after-string is far more than
// the terminal holds, however it is written, so much of it is still queued when the
// send finishes.
TEST_F(CliLineFaults, SendExitsOnlyOnceEveryByteHasLeftTheDriver)
{
    const qsizetype capacity = pty_capacity();
    ASSERT_GT(capacity, 1000);
    QByteArray program;
    QByteArray wire;
    for (int n = 1; n <= 20; ++n) {
        const QByteArray line = "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 97);
        program += line + "\n";
        wire += line + "\r\n";
    }
    const QByteArray after(4 * capacity, '%');
    ASSERT_TRUE(tmp.write("prog.nc", program));
    start_machine({"--read-on-signal", "--save", path("got.nc")}, "AfterString=" + after + "\r\n");
    start_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"});
    const bool ended_before_reading = cli.waitForFinished(2000);
    signal_machine(SIGUSR1); // the machine reads from now on
    EXPECT_EQ(cli_exit(), 0) << cli_stderr.constData();
    EXPECT_FALSE(ended_before_reading) << "it ended while bytes were still queued for the line";
    EXPECT_EQ(stop_machine_and_read("got.nc"), wire + after);
}

// The machine holds the send with XOFF and then goes away: the send fails at once,
// and while it was held it did not keep the processor busy.
TEST_F(CliLineFaults, SendHeldByXoffFailsWhenTheMachineGoesAway)
{
    QByteArray program;
    for (int n = 1; n <= 400; ++n)
        program += "N" + QByteArray::number(n) + " G01 X10 Y20\n";
    ASSERT_TRUE(tmp.write("prog.nc", program));
    // It takes one character a second: XOFF comes after the first few dozen.
    start_machine({"--buffer", "64", "--rate", "1"});
    start_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"});
    QThread::msleep(800); // well into the hold
    ASSERT_EQ(cli.state(), QProcess::Running);
    const double cpu_held_from = process_cpu_seconds(cli.processId());
    QThread::msleep(1000);
    const double cpu_held = process_cpu_seconds(cli.processId()) - cpu_held_from;
    EXPECT_LT(cpu_held, 0.2) << "a held send waits without spinning";

    QElapsedTimer since_gone;
    since_gone.start();
    kill_machine();
    EXPECT_EQ(cli_exit(3000), 1) << cli_stderr.constData();
    EXPECT_LT(since_gone.elapsed(), 1500);
    EXPECT_TRUE(cli_stderr.contains("The machine's line closed: ")) << cli_stderr.constData();
    EXPECT_FALSE(cli_stderr.contains("Finished Sending"));
}

// A receive cut short by the machine going away keeps its lines as OUTFILE.partial,
// with the quiet-time timer on or off, and never reports the program as finished.
TEST_F(CliLineFaults, ReceiveCutShortKeepsThePartialProgram)
{
    for (const bool end_timer : {false, true}) {
        SCOPED_TRACE(end_timer ? "end timer on" : "end timer off");
        stop_process(cli);
        stop_process(machine);
        cli_stderr.clear();
        QFile::remove(path("out.nc.partial"));
        ASSERT_TRUE(tmp.write("punch.nc", "%\nO2000\nG01 X5\n"));
        start_machine({"--punch", path("punch.nc"), "--punch-delay", "300", "--raw"},
                      end_timer ? "AfterReceiveTimer=1\r\nAutoReceiveSeconds=2\r\n" : "");
        start_cli({"receive", "--data-folder", tmp.dir.path(), "out.nc"});
        ASSERT_TRUE(cli_says("Receiving Data")) << cli_stderr.constData();
        QThread::msleep(300);
        QElapsedTimer since_gone;
        since_gone.start();
        kill_machine();
        EXPECT_EQ(cli_exit(3000), 1) << cli_stderr.constData();
        EXPECT_LT(since_gone.elapsed(), 1500);
        EXPECT_TRUE(cli_stderr.contains("The machine's line closed: ")) << cli_stderr.constData();
        EXPECT_FALSE(cli_stderr.contains("Finished Receiving"));
        EXPECT_EQ(tmp.read("out.nc.partial"), QByteArray("%\r\nO2000\r\nG01 X5\r\n"));
        EXPECT_FALSE(QFile::exists(path("out.nc")));
    }
}

// Ctrl-C ends a send that waits for the machine's start signal; nothing goes out.
TEST_F(CliLineFaults, InterruptEndsAnArmedSend)
{
    ASSERT_TRUE(tmp.write("prog.nc", "N1\nN2\n"));
    start_machine({"--save", path("got.nc")});
    ASSERT_TRUE(tmp.write("dnc.ini", tmp.read("dnc.ini").replace("WaitForSignal=0", "WaitForSignal=1")));
    start_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"});
    ASSERT_TRUE(cli_says("Waiting For Remote Start")) << cli_stderr.constData();
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    EXPECT_EQ(cli_exit(2000), 1) << cli_stderr.constData();
    EXPECT_TRUE(cli_stderr.contains("Send Cancelled")) << cli_stderr.constData();
    EXPECT_EQ(stop_machine_and_read("got.nc"), QByteArray());
}

// A program with a character Windows-1252 cannot carry is refused, naming the line,
// and nothing reaches the machine.
TEST_F(CliLineFaults, ProgramTheWireCannotCarryIsNotSent)
{
    ASSERT_TRUE(tmp.write("prog.nc", "\xEF\xBB\xBF%\nN1 (\xCE\xA9)\nM30\n%\n"));
    start_machine({"--save", path("got.nc")});
    start_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"});
    EXPECT_EQ(cli_exit(), 1) << cli_stderr.constData();
    EXPECT_TRUE(cli_stderr.contains("Line 2 holds \"\xCE\xA9\"")) << cli_stderr.constData();
    EXPECT_EQ(stop_machine_and_read("got.nc"), QByteArray());
}

} // namespace
