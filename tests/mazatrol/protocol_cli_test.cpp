#include "mazatrol/protocol_fixture.h"

#include <QDeadlineTimer>
#include "support/cli_machine.h"

#include <QDir>
#include <QProcess>

#include <csignal>

namespace mazp {
namespace {

// A file of two programs as each file type stores it.
QByteArray two_programs(int file_type)
{
    if (file_type == 1)
        return program_block("3121", 0) + program_block("1100", 1) + program_block("1001", 2) +
               program_block("1002", 3) + program_block("1100", 4) + program_block("1001", 5);
    const QByteArray last = program_block("1200", 4);
    return "p08" + program_block("1100", 1) + "p08" + program_block("1200", 2) + "p08" + program_block("1100", 3) +
           "p08" + last + t1_closing_block(last);
}

int block_count(const QByteArray& file)
{
    return static_cast<int>(file.count(EOT));
}

// velmora-cli send and receive against velmora-cli machine --mazatrol on a pseudo-terminal.
class ProtocolCliTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.dir.isValid()); }

    void TearDown() override
    {
        stop_process(machine);
        stop_process(cli);
    }

    QString path(const QString& name) const { return tmp.path(name); }
    void write_file(const QString& name, const QByteArray& data) const { ASSERT_TRUE(tmp.write(name, data)); }
    QByteArray read_file(const QString& name) const { return tmp.read(name); }

    // The control waits for SIGUSR1, so it speaks only once the program is ready.
    void start_machine(const QStringList& args)
    {
        const QByteArray pty = start_simulated_machine(
            machine, tmp.dir.path(),
            QStringList{"--mazatrol", QString::number(GetParam()), "--start-on-signal", "--exit-after-punch"} + args);
        ASSERT_FALSE(pty.isEmpty());
        write_file("dnc.ini", "[Harbeck]\r\nLastMachine=MAZAK\r\n[MAZAK]\r\nCommPort=" + pty +
                                  "\r\nCommBaudRate=115200\r\nCommDataBits=8\r\nCommParity=NONE\r\n"
                                  "WaitForSignal=0\r\nDefaultExt=.nc\r\nFileType=" + QByteArray::number(GetParam()) + "\r\n");
    }

    // Runs the program until it waits for the control, lets the control start, and
    // waits for both to end.
    void run_exchange(const QStringList& args)
    {
        cli.setWorkingDirectory(tmp.dir.path());
        cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForStarted(5000));
        QDeadlineTimer deadline(20000);
        while (!cli_stderr.contains("Mazatrol- Waiting to") && cli.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            cli.waitForReadyRead(200);
            cli_stderr += cli.readAllStandardError();
        }
        ASSERT_TRUE(cli_stderr.contains("Mazatrol- Waiting to")) << cli_stderr.constData();
        ::kill(static_cast<pid_t>(machine.processId()), SIGUSR1);
        ASSERT_TRUE(cli.waitForFinished(60000));
        cli_stderr += cli.readAllStandardError();
        ASSERT_TRUE(machine.waitForFinished(10000));
        machine_stderr = machine.readAllStandardError();
    }

    TempFolder tmp;
    QProcess machine;
    QProcess cli;
    QByteArray cli_stderr;
    QByteArray machine_stderr;
};

TEST_P(ProtocolCliTest, SendRoundTripsByteForByte)
{
    const QByteArray program = two_programs(GetParam());
    write_file("PROG.MAZ", program);
    // File type 1 closes with "pA" after the last block; file type 2 at the closing block.
    const int blocks = GetParam() == 1 ? block_count(program) : -1;
    start_machine({"--save", path("got.maz"), "--blocks", QString::number(blocks)});
    run_exchange({"send", "--data-folder", tmp.dir.path(), "PROG.MAZ"});
    EXPECT_EQ(cli.exitCode(), 0) << cli_stderr.constData();
    EXPECT_TRUE(cli_stderr.contains("Mazatrol- Finished Sending")) << cli_stderr.constData();
    EXPECT_EQ(machine.exitCode(), 0) << machine_stderr.constData();
    EXPECT_EQ(text_of(read_file("got.maz")), text_of(program));
}

TEST_P(ProtocolCliTest, ReceiveRoundTripsByteForByte)
{
    const QByteArray program = two_programs(GetParam());
    write_file("PROG.MAZ", program);
    start_machine({"--punch", path("PROG.MAZ")});
    // The file is written as named, without the format's default extension.
    run_exchange({"receive", "--data-folder", tmp.dir.path(), "OUT"});
    EXPECT_EQ(cli.exitCode(), 0) << cli_stderr.constData();
    EXPECT_TRUE(cli_stderr.contains("Mazatrol- Finished Receiving")) << cli_stderr.constData();
    EXPECT_EQ(machine.exitCode(), 0) << machine_stderr.constData();
    EXPECT_EQ(text_of(read_file("OUT")), text_of(program));
}

// A control that closes the exchange without a block leaves an old file as it was.
TEST_P(ProtocolCliTest, EmptyExchangeKeepsTheOldFile)
{
    write_file("EMPTY.MAZ", QByteArray());
    write_file("OUT", "OLD");
    start_machine({"--punch", path("EMPTY.MAZ")});
    run_exchange({"receive", "--data-folder", tmp.dir.path(), "OUT"});
    EXPECT_NE(cli.exitCode(), 0) << cli_stderr.constData();
    EXPECT_TRUE(cli_stderr.contains("Nothing received")) << cli_stderr.constData();
    EXPECT_EQ(read_file("OUT"), QByteArray("OLD"));
    EXPECT_EQ(QDir(tmp.dir.path()).entryList(QDir::Files | QDir::Hidden).filter("OUT"), QStringList{"OUT"});
}

INSTANTIATE_TEST_SUITE_P(FileTypes, ProtocolCliTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Mazatrol") : std::string("MazatrolT1");
                         });

} // namespace
} // namespace mazp
