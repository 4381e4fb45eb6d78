/*
 * Runs velmora-cli send and receive against a second velmora-cli running as a simulated machine.
 * The machine listens on a pseudo-terminal or a network port, saves what it is sent with --save,
 * and punches a file to the receiver with --punch. Results are checked byte for byte in the saved
 * or received file and in stderr. start_machine writes the dnc.ini that points M1 at the machine,
 * so it must run before the command. The tests call stop_machine, which sends SIGTERM and expects
 * exit code 0, before reading what the machine saved.
 */
#include "support/cli_machine.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/stat.h>

namespace {

// velmora-cli against velmora-cli machine on a real pseudo-terminal.
class CliTransferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.dir.isValid()); }
    // Only the machine needs stopping here; run_cli waits for its own process and kills it on a
    // timeout.
    void TearDown() override { stop_process(machine); }

    QString path(const QString& name) const { return tmp.path(name); }
    void write_file(const QString& name, const QByteArray& data) const { ASSERT_TRUE(tmp.write(name, data)); }
    QByteArray read_file(const QString& name) const { return tmp.read(name); }

    // Starts the simulated machine and points the format "M1" at its terminal.
    void start_machine(const QStringList& args)
    {
        const QByteArray pty = start_simulated_machine(machine, tmp.dir.path(), args);
        ASSERT_FALSE(pty.isEmpty());
        write_file("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + pty +
                                  "\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\n");
    }

    // Returns -1 after killing a command still running at the timeout. Otherwise it returns the
    // exit code and keeps only stderr.
    int run_cli(const QStringList& args, int timeout_ms = 30000)
    {
        QProcess cli;
        cli.setWorkingDirectory(tmp.dir.path());
        cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
        if (!cli.waitForFinished(timeout_ms)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        last_stderr = cli.readAllStandardError();
        return cli.exitCode();
    }

    void stop_machine()
    {
        ::kill(static_cast<pid_t>(machine.processId()), SIGTERM);
        ASSERT_TRUE(machine.waitForFinished(5000));
        ASSERT_EQ(machine.exitCode(), 0);
    }

    TempFolder tmp;
    QProcess machine;
    QByteArray last_stderr;
};

TEST_F(CliTransferTest, SendArrivesByteForByte)
{
    const QByteArray program = "%\nO1000\r\nG00 X0 Y0\n$1%2\r\nM30\n%\n";
    write_file("prog.nc", program);
    start_machine({"--save", path("got.nc")});
    ASSERT_EQ(run_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"}), 0) << last_stderr.constData();
    EXPECT_TRUE(last_stderr.contains("Finished Sending"));
    stop_machine();
    // Every line ending arrives as CR LF, whether the file had LF or CR LF, and eight NUL bytes
    // arrive between "$1" and "%2".
    const QByteArray expected = "%\r\nO1000\r\nG00 X0 Y0\r\n$1" + QByteArray(8, '\0') + "%2\r\nM30\r\n%\r\n";
    EXPECT_EQ(read_file("got.nc"), expected);
}

// The machine behind a network port, as a shop tries the network path without hardware:
// raw bytes and RFC 2217, on loopback.
TEST_F(CliTransferTest, SendReachesAMachineListeningBehindANetworkPort)
{
    const QByteArray program = "%\nO1000\r\nG00 X0 Y0\nM30\n%\n";
    write_file("prog.nc", program);
    // Port 0 lets the machine choose a free port. It prints the address it took as the first line
    // on its stdout, which is read below.
    for (const char* listen : {"tcp://127.0.0.1:0", "rfc2217://127.0.0.1:0"}) {
        SCOPED_TRACE(listen);
        machine.setWorkingDirectory(tmp.dir.path());
        machine.start(QStringLiteral(VELMORA_CLI_PATH),
                      {"machine", "--listen", QString::fromLatin1(listen), "--save", path("got.nc")});
        ASSERT_TRUE(machine.waitForStarted(5000) && machine.waitForReadyRead(5000));
        const QByteArray address = machine.readLine().trimmed();
        // The printed address must keep the scheme of the listen argument, the text before its
        // first ':', for example "rfc2217".
        ASSERT_TRUE(address.startsWith(QByteArray(listen).left(QByteArray(listen).indexOf(':')))) << address.constData();
        write_file("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + address +
                                  "\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\n");
        ASSERT_EQ(run_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"}), 0) << last_stderr.constData();
        // Stopping the machine each round frees the QProcess for the next round and makes it write
        // got.nc before the read.
        stop_machine();
        EXPECT_EQ(read_file("got.nc"), QByteArray("%\r\nO1000\r\nG00 X0 Y0\r\nM30\r\n%\r\n"));
    }
}

TEST_F(CliTransferTest, ReceiveSavesWithCrLf)
{
    // The second "%" ends the program.
    write_file("punch.nc", "%\nO2000\nG01 X5\r\nM30\n%");
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "700", "--raw"});
    ASSERT_EQ(run_cli({"receive", "--data-folder", tmp.dir.path(), "--format", "M1", "out.nc"}), 0)
        << last_stderr.constData();
    // The LF and the mixed CR LF lines, and the final "%" without any line ending, are all saved
    // ending in CR LF.
    EXPECT_EQ(read_file("out.nc"), QByteArray("%\r\nO2000\r\nG01 X5\r\nM30\r\n%\r\n"));
}

TEST_F(CliTransferTest, ReceiveSavesTheProgramAsPunched)
{
    // A punch already in CR LF is saved unchanged, with no extra CR added.
    const QByteArray punched = "%\r\nO2000\r\nG01 X5\r\nM30\r\n%\r\n";
    write_file("punch.nc", punched);
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "700", "--raw"});
    ASSERT_EQ(run_cli({"receive", "--data-folder", tmp.dir.path(), "--format", "M1", "out.nc"}), 0)
        << last_stderr.constData();
    EXPECT_EQ(read_file("out.nc"), punched);
}

// A punch with nothing in it must not replace a program saved before.
TEST_F(CliTransferTest, EmptyReceiveKeepsTheOldFile)
{
    write_file("out.nc", "OLD\r\n");
    // The punch holds only the two control bytes shown and no program text, so the receive must
    // fail and leave out.nc as it was.
    write_file("punch.nc", "\x12\x14");
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "700", "--raw"});
    EXPECT_NE(run_cli({"receive", "--data-folder", tmp.dir.path(), "--format", "M1", "out.nc"}), 0);
    EXPECT_TRUE(last_stderr.contains("Nothing received")) << last_stderr.constData();
    EXPECT_EQ(read_file("out.nc"), QByteArray("OLD\r\n"));
}

TEST_F(CliTransferTest, FinishedSendReportsEveryLine)
{
    QByteArray program;
    for (int n = 1; n <= 200; ++n)
        program += "N" + QByteArray::number(n) + "\n";
    write_file("prog.nc", program);
    start_machine({});
    ASSERT_EQ(run_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"}), 0) << last_stderr.constData();
    // The last stderr line containing " of 200 lines" is the final progress report. It must count
    // all 200 lines and end at 100.0%.
    const QList<QByteArray> lines = last_stderr.trimmed().split('\n');
    QByteArray last_progress;
    for (const QByteArray& line : lines)
        if (line.contains(" of 200 lines"))
            last_progress = line;
    EXPECT_TRUE(last_progress.startsWith("200 of 200 lines")) << last_stderr.constData();
    EXPECT_TRUE(last_progress.endsWith("100.0%")) << last_stderr.constData();
}

TEST_F(CliTransferTest, PortThatCannotOpenFails)
{
    write_file("prog.nc", "N1\n");
    // There is no [Harbeck] section here, so --format M1 names the format on the command line.
    write_file("dnc.ini", "[M1]\r\nCommPort=ttyNOSUCHDEVICE9\r\nWaitForSignal=0\r\n");
    EXPECT_NE(run_cli({"send", "--data-folder", tmp.dir.path(), "--format", "M1", "prog.nc"}), 0);
    EXPECT_TRUE(last_stderr.contains("ttyNOSUCHDEVICE9")) << last_stderr.constData();
    // The message names the port and then gives a reason inside the parentheses.
    EXPECT_TRUE(last_stderr.contains("Serial Port Not Found: ttyNOSUCHDEVICE9 (")) << last_stderr.constData();
}

TEST_F(CliTransferTest, APipeOrDeviceAsTheProgramIsRefusedAtOnce)
{
    // Nothing ever writes into the pipe: a tool that opened it would wait for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.nc")).constData(), 0600), 0);
    write_file("dnc.ini", "[M1]\r\nCommPort=ttyNOSUCHDEVICE9\r\nWaitForSignal=0\r\n");
    write_file("quiet.lua", "x = 1\n");
    // A FIFO as the program to send, /dev/null as the program to send, and the FIFO as the program
    // of a script. Each one must be refused with exit code 2.
    const QStringList runs[] = {
        {"send", "--data-folder", tmp.dir.path(), "--format", "M1", path("pipe.nc")},
        {"send", "--data-folder", tmp.dir.path(), "--format", "M1", "/dev/null"},
        {"script", "--data-folder", tmp.dir.path(), "--format", "M1", path("quiet.lua"), path("pipe.nc")},
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // The 10 s limit keeps a command that blocked on opening the pipe from hanging the test;
        // run_cli would kill it and return -1, which fails the check.
        EXPECT_EQ(run_cli(args, 10000), 2);
        EXPECT_TRUE(last_stderr.contains("cannot open")) << last_stderr.constData();
        EXPECT_TRUE(last_stderr.contains("It is a device, pipe or socket, not a program file."))
            << last_stderr.constData();
    }
}

} // namespace
