#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// velmora-cli against velmora-cli machine on a real pseudo-terminal.
class CliTransferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override
    {
        if (machine.state() != QProcess::NotRunning) {
            machine.kill();
            machine.waitForFinished(2000);
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void write_file(const QString& name, const QByteArray& data) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray read_file(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Starts the simulated machine and points the format "M1" at its terminal.
    void start_machine(const QStringList& args)
    {
        machine.setWorkingDirectory(dir.path());
        machine.start(QStringLiteral(VELMORA_CLI_PATH), QStringList{"machine"} + args);
        ASSERT_TRUE(machine.waitForStarted(5000));
        ASSERT_TRUE(machine.waitForReadyRead(5000));
        const QByteArray pty = machine.readLine().trimmed();
        ASSERT_TRUE(pty.startsWith("/dev/"));
        write_file("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + pty +
                                  "\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\n");
    }

    int run_cli(const QStringList& args, int timeout_ms = 30000)
    {
        QProcess cli;
        cli.setWorkingDirectory(dir.path());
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

    QTemporaryDir dir;
    QProcess machine;
    QByteArray last_stderr;
};

TEST_F(CliTransferTest, SendArrivesByteForByte)
{
    const QByteArray program = "%\nO1000\r\nG00 X0 Y0\n$1%2\r\nM30\n%\n";
    write_file("prog.nc", program);
    start_machine({"--save", path("got.nc")});
    ASSERT_EQ(run_cli({"send", "--data-folder", dir.path(), "prog.nc"}), 0) << last_stderr.constData();
    EXPECT_TRUE(last_stderr.contains("Finished Sending"));
    stop_machine();
    const QByteArray expected = "%\r\nO1000\r\nG00 X0 Y0\r\n$1" + QByteArray(8, '\0') + "%2\r\nM30\r\n%\r\n";
    EXPECT_EQ(read_file("got.nc"), expected);
}

TEST_F(CliTransferTest, ReceiveSavesWithCrLf)
{
    // The second "%" ends the program.
    write_file("punch.nc", "%\nO2000\nG01 X5\r\nM30\n%");
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "700", "--raw"});
    ASSERT_EQ(run_cli({"receive", "--data-folder", dir.path(), "--format", "M1", "out.nc"}), 0)
        << last_stderr.constData();
    EXPECT_EQ(read_file("out.nc"), QByteArray("%\r\nO2000\r\nG01 X5\r\nM30\r\n%\r\n"));
}

TEST_F(CliTransferTest, PortThatCannotOpenFails)
{
    write_file("prog.nc", "N1\n");
    write_file("dnc.ini", "[M1]\r\nCommPort=ttyNOSUCHDEVICE9\r\nWaitForSignal=0\r\n");
    EXPECT_NE(run_cli({"send", "--data-folder", dir.path(), "--format", "M1", "prog.nc"}), 0);
    EXPECT_TRUE(last_stderr.contains("ttyNOSUCHDEVICE9")) << last_stderr.constData();
}

} // namespace
