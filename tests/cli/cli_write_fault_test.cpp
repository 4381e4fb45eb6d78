// velmora-cli writing files that cannot be written, and receives cut short, against
// velmora-cli machine on a real pseudo-terminal: the old OUTFILE stays whole, the reason
// is printed, what could not be saved goes to a named rescue file in the temporary
// folder (or, failing that, to stdout), what came in before Ctrl-C goes to
// OUTFILE.partial, and the exit is non-zero.
#include "mazatrol/protocol_fixture.h"
#include "support/cli_machine.h"
#include "support/file_faults.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The bytes OUTFILE holds before each run. Every failing case compares OUTFILE back to exactly
// these bytes, which shows it was neither overwritten nor cut short.
const QByteArray kOld = "%\r\nO1000 (THE OLD PROGRAM)\r\nM30\r\n%\r\n";

// Builds the expected reason the way the C library words errno, in the local 8-bit encoding, so
// the stderr checks do not depend on the locale's wording.
QString reason_of(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Owns a temporary folder, the simulated machine process and the command-line process. cli_stderr
// and cli_stdout build up over wait_for_stderr and finish_cli, so later checks see everything the
// tool printed.
class CliWriteFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.dir.isValid());
        // rescue/ must exist before start_cli points TMPDIR at it, because the tool's rescue files
        // are looked for there.
        ASSERT_TRUE(QDir(tmp.dir.path()).mkdir("rescue"));
    }
    void TearDown() override
    {
        // TearDown also runs after an ASSERT has ended a test early. The tool is stopped before
        // the machine it talks to.
        stop_process(cli);
        stop_process(machine);
    }

    QString path(const QString& name) const { return tmp.path(name); }
    void write_file(const QString& name, const QByteArray& data) const { ASSERT_TRUE(tmp.write(name, data)); }
    QByteArray read_file(const QString& name) const
    {
        QFile f(path(name));
        // An unopenable file reads as "<missing>", which no real content equals. This lets a test
        // check that a file is absent by comparing against that text.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The rescue files the command line left in its temporary folder.
    QStringList rescue_files() const
    {
        // Hidden is included so that a dot-named rescue file is still counted. Names are sorted so
        // the list is stable.
        return QDir(path("rescue")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QByteArray rescue_file() const
    {
        const QStringList names = rescue_files();
        // Zero or several rescue files yield a text no expected program equals, so a count
        // mismatch also fails the content check.
        return names.size() == 1 ? read_file("rescue/" + names.front()) : QByteArray("<not one rescue file>");
    }

    // Starts the simulated machine and points the format "M1" at its terminal.
    void start_machine(const QStringList& args)
    {
        const QByteArray pty = start_simulated_machine(machine, tmp.dir.path(), args);
        ASSERT_FALSE(pty.isEmpty());
        // dnc.ini is written only after the machine has started, because the pty path it names is
        // only known then. LastMachine selects the M1 section.
        write_file("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + pty +
                                  "\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\n");
    }

    // Starts velmora-cli with its temporary folder in rescue/; with a file size limit
    // (RLIMIT_FSIZE, SIGXFSZ ignored) when one is given.
    void start_cli(const QStringList& args, rlim_t size_limit = RLIM_INFINITY)
    {
        cli.setWorkingDirectory(tmp.dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", path("rescue"));
        cli.setProcessEnvironment(env);
        if (size_limit != RLIM_INFINITY) {
            // The modifier runs in the child before the tool starts. With SIGXFSZ ignored, a write
            // past the limit fails with EFBIG instead of killing the process. Only the soft limit
            // is lowered; the hard limit stays as read.
            cli.setChildProcessModifier([size_limit] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = size_limit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
        ASSERT_TRUE(cli.waitForStarted(5000));
    }
    // Reads the tool's stderr until it holds `text`.
    bool wait_for_stderr(const QByteArray& text, int timeout_ms = 20000)
    {
        QDeadlineTimer deadline(timeout_ms);
        // The loop polls in 100 ms steps. If the tool has stopped, the last stderr is drained and
        // the loop ends, rather than waiting out the 20 s deadline.
        while (!cli_stderr.contains(text) && !deadline.hasExpired()) {
            cli.waitForReadyRead(100);
            cli_stderr += cli.readAllStandardError();
            if (cli.state() != QProcess::Running) {
                cli_stderr += cli.readAllStandardError();
                break;
            }
        }
        return cli_stderr.contains(text);
    }
    int finish_cli(int timeout_ms = 30000)
    {
        if (!cli.waitForFinished(timeout_ms))
            return -1;
        cli_stderr += cli.readAllStandardError();
        cli_stdout += cli.readAllStandardOutput();
        // Returns -1 on timeout and -2 when the tool did not exit normally, for example when
        // killed by SIGINT. So 1 means the tool handled Ctrl-C and exited itself.
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    }
    int run_cli(const QStringList& args, rlim_t size_limit = RLIM_INFINITY)
    {
        start_cli(args, size_limit);
        return finish_cli();
    }
    // Sends SIGINT straight to the tool's process, as Ctrl-C at a terminal would.
    void interrupt_cli() { ::kill(static_cast<pid_t>(cli.processId()), SIGINT); }

    std::string err() const { return cli_stderr.toStdString(); }

    TempFolder tmp;
    QProcess machine;
    QProcess cli;
    QByteArray cli_stderr;
    QByteArray cli_stdout;
};

// The punched program mixes LF and CRLF and has no final newline. kPunchSaved is the expected
// result: every line, the closing % included, ends in CRLF.
const QByteArray kPunch = "%\nO2000\nG01 X5\r\nM30\n%";
const QByteArray kPunchSaved = "%\r\nO2000\r\nG01 X5\r\nM30\r\n%\r\n";

TEST_F(CliWriteFaultTest, AReceiveOntoAFullDiskKeepsTheOldFileAndRescuesTheProgram)
{
    SmallDisk disk(path("disk"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    write_file("disk/OUT.nc", kOld);
    // The filesystem is filled only after OUT.nc is in place, so the old file exists but nothing
    // new fits beside it.
    ASSERT_TRUE(disk.fill());
    write_file("punch.nc", kPunch);
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "700", "--raw"});
    // A receive that cannot be saved exits with 4.
    EXPECT_EQ(run_cli({"receive", "--data-folder", tmp.dir.path(), "disk/OUT.nc"}), 4) << err();
    EXPECT_EQ(read_file("disk/OUT.nc"), kOld);
    // Only OUT.nc and the filler remain, so no temporary or half-written file is left on the full
    // disk.
    EXPECT_EQ(QDir(path("disk")).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"OUT.nc", "filler"}));
    EXPECT_TRUE(cli_stderr.contains(("cannot write disk/OUT.nc: " + reason_of(ENOSPC)).toUtf8())) << err();
    ASSERT_EQ(rescue_files().size(), 1) << err();
    EXPECT_TRUE(cli_stderr.contains(path("rescue/" + rescue_files().front()).toUtf8())) << "the rescue file is named";
    EXPECT_EQ(rescue_file(), kPunchSaved);
    EXPECT_FALSE(cli_stderr.contains("lines saved"));
}

// Under a file size limit the rescue file cannot be written either: the program then
// goes to stdout, and the exit is still non-zero. (The limit leaves room for the serial
// port's lock file.)
TEST_F(CliWriteFaultTest, AReceiveWhoseRescueFailsTooPrintsTheProgram)
{
    write_file("OUT.nc", kOld);
    QByteArray punch = "%\n";
    QByteArray saved = "%\r\n";
    // 100 numbered lines plus the two % lines make the 102 lines that stderr announces. Each line
    // is about 20 bytes with CRLF, so the program is near 2000 bytes. That exceeds the 1024-byte
    // limit for both OUT.nc and the rescue file.
    for (int i = 0; i < 100; ++i) {
        const QByteArray line = "N" + QByteArray::number(i) + " G01 X" + QByteArray::number(i) + ".5 Y2.5";
        punch += line + "\n";
        saved += line + "\r\n";
    }
    punch += "%";
    saved += "%\r\n";
    write_file("punch.nc", punch);
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "700", "--raw"});
    EXPECT_EQ(run_cli({"receive", "--data-folder", tmp.dir.path(), "OUT.nc"}, 1024), 4) << err();
    EXPECT_EQ(read_file("OUT.nc"), kOld);
    EXPECT_TRUE(cli_stderr.contains(("cannot write OUT.nc: " + reason_of(EFBIG)).toUtf8())) << err();
    EXPECT_TRUE(cli_stderr.contains("the 102 lines follow on stdout")) << err();
    EXPECT_EQ(cli_stdout, saved);
    EXPECT_EQ(rescue_files(), QStringList());
    // Besides OUT.nc, no file containing OUT is left in the data folder.
    EXPECT_EQ(QDir(tmp.dir.path()).entryList({"*OUT*"}, QDir::Files | QDir::Hidden), QStringList{"OUT.nc"});
}

TEST_F(CliWriteFaultTest, CtrlCDuringAReceiveKeepsTheLinesInOutfilePartial)
{
    write_file("OUT.nc", kOld);
    write_file("punch.nc", "N1 G01 X1\nN2 G01 X2\nN3 G01 X3\n"); // no end mark: the receive waits on
    start_machine({"--punch", path("punch.nc"), "--punch-delay", "300", "--raw"});
    start_cli({"receive", "--data-folder", tmp.dir.path(), "OUT.nc"});
    // Waiting until stderr reports all three lines ensures they are in memory before the
    // interrupt.
    ASSERT_TRUE(wait_for_stderr("3 lines received")) << err();
    interrupt_cli();
    // An interrupted receive exits with 1.
    EXPECT_EQ(finish_cli(), 1) << err();
    EXPECT_EQ(read_file("OUT.nc"), kOld) << "OUTFILE is untouched";
    // The partial file uses the same CRLF line endings as a completed save.
    EXPECT_EQ(read_file("OUT.nc.partial"), "N1 G01 X1\r\nN2 G01 X2\r\nN3 G01 X3\r\n");
    EXPECT_TRUE(cli_stderr.contains("3 lines received are kept in OUT.nc.partial, not in OUT.nc")) << err();
    EXPECT_FALSE(cli_stderr.contains("nothing saved")) << err();
}

TEST_F(CliWriteFaultTest, CtrlCBeforeAnyLineLeavesEverythingAsItWas)
{
    write_file("OUT.nc", kOld);
    // Without arguments the machine sends nothing, so the tool stays waiting.
    start_machine({});
    start_cli({"receive", "--data-folder", tmp.dir.path(), "OUT.nc"});
    ASSERT_TRUE(wait_for_stderr("Waiting")) << err();
    interrupt_cli();
    EXPECT_EQ(finish_cli(), 1) << err();
    EXPECT_EQ(read_file("OUT.nc"), kOld);
    // With no line received, no .partial file is created at all.
    EXPECT_EQ(read_file("OUT.nc.partial"), "<missing>");
    EXPECT_TRUE(cli_stderr.contains("no line came in, OUT.nc is left as it was")) << err();
}

// A Mazatrol receive cut short: the blocks that came in are kept as OUTFILE.partial by
// the exchange itself; OUTFILE is untouched.
TEST_F(CliWriteFaultTest, CtrlCDuringAMazatrolReceiveKeepsTheBlocksInOutfilePartial)
{
    QByteArray program;
    for (int i = 0; i < 40; ++i)
        program += mazp::program_block("100" + QByteArray::number(i % 10), i); // "100x" blocks are counted
    write_file("PROG.MAZ", program);
    write_file("OUT", kOld);
    // With --start-on-signal the machine sends only on SIGUSR1. The test first waits for the
    // tool's waiting message, so the tool is already listening when the data arrives.
    const QByteArray pty = start_simulated_machine(
        machine, tmp.dir.path(), {"--mazatrol", "1", "--start-on-signal", "--punch", path("PROG.MAZ")});
    ASSERT_FALSE(pty.isEmpty());
    write_file("dnc.ini", "[Harbeck]\r\nLastMachine=MAZAK\r\n[MAZAK]\r\nCommPort=" + pty +
                              "\r\nCommBaudRate=115200\r\nCommDataBits=8\r\nCommParity=NONE\r\n"
                              "WaitForSignal=0\r\nFileType=1\r\n");
    start_cli({"receive", "--data-folder", tmp.dir.path(), "OUT"});
    ASSERT_TRUE(wait_for_stderr("Mazatrol- Waiting to")) << err();
    ::kill(static_cast<pid_t>(machine.processId()), SIGUSR1);
    // The interrupt comes only after stderr reports two blocks.
    ASSERT_TRUE(wait_for_stderr("Received 2 Blocks")) << err();
    interrupt_cli();
    EXPECT_EQ(finish_cli(), 1) << err();
    EXPECT_EQ(read_file("OUT"), kOld);
    const QByteArray partial = read_file("OUT.partial");
    // The partial file must be a prefix of the program, and shorter than it, so the interrupt
    // landed before the end.
    EXPECT_TRUE(program.startsWith(partial)) << "whole blocks from the start";
    EXPECT_GE(partial.count('\x04'), 2);
    EXPECT_LT(partial.size(), program.size());
    // This message names the partial file by its full path, unlike the line receive above.
    EXPECT_TRUE(cli_stderr.contains("are kept in " + path("OUT.partial").toUtf8() + ", not in OUT")) << err();
    EXPECT_EQ(QDir(tmp.dir.path()).entryList({"*OUT*"}, QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"OUT", "OUT.partial"}));
}

// The machine section names a port that does not exist. The script command is used only with --out
// and never opens the port.
struct ScriptOutTest : CliWriteFaultTest {
    void SetUp() override
    {
        CliWriteFaultTest::SetUp();
        write_file("dnc.ini", "[Harbeck]\r\nLastMachine=Lathe\r\n[Lathe]\r\nCommPort=/dev/velmora-no-such-port\r\n");
    }
    int run_script(const QByteArray& source, const QString& program, const QString& out,
                   rlim_t size_limit = RLIM_INFINITY)
    {
        write_file("s.lua", source);
        // Runs the script on the program file and writes the result to `out`, under the file size
        // limit when one is given.
        return run_cli({"script", "--data-folder", tmp.dir.path(), path("s.lua"), path(program), "--out", out},
                       size_limit);
    }
};

TEST_F(ScriptOutTest, AnOutFileOnAFullDiskIsRescued)
{
    SmallDisk disk(path("disk"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    write_file("disk/OUT.nc", kOld);
    ASSERT_TRUE(disk.fill());
    write_file("P1.nc", "%\r\nG01 X1\r\n");
    // A script whose output cannot be written exits with 1, not the 4 of a receive.
    EXPECT_EQ(run_script("AddLine('M30')", "P1.nc", path("disk/OUT.nc")), 1) << err();
    EXPECT_EQ(read_file("disk/OUT.nc"), kOld);
    EXPECT_TRUE(cli_stderr.contains(reason_of(ENOSPC).toUtf8())) << err();
    // The rescue file holds the program plus the added line.
    EXPECT_EQ(rescue_file(), "%\r\nG01 X1\r\nM30\r\n");
    EXPECT_TRUE(cli_stderr.contains(path("rescue/" + rescue_files().value(0)).toUtf8())) << err();
}

TEST_F(ScriptOutTest, AProgramWithAMarkKeepsItsEncodingThroughOut)
{
    // "Ω" and "∅" in a UTF-8 file with a byte-order mark.
    const QByteArray program = "\xEF\xBB\xBF(\xCE\xA9 \xE2\x88\x85)\r\nG01 X1\r\n";
    write_file("BOM.nc", program);
    EXPECT_EQ(run_script("AddLine('(\\u{2205}8)')", "BOM.nc", path("OUT.nc")), 0) << err();
    // The output keeps the byte-order mark and UTF-8, and the added line is encoded the same way.
    EXPECT_EQ(read_file("OUT.nc"), program + "(\xE2\x88\x85" "8)\r\n");
}

TEST_F(ScriptOutTest, ACharacterTheCodePageCannotHoldIsRefusedNamingTheLine)
{
    write_file("OUT.nc", kOld);
    write_file("P1.nc", "%\r\nG01 X1\r\n");
    EXPECT_EQ(run_script("AddLine('(D\\u{2205}12)') AddLine('M30')", "P1.nc", path("OUT.nc")), 1) << err();
    EXPECT_EQ(read_file("OUT.nc"), kOld) << "no \"?\" written";
    EXPECT_TRUE(cli_stderr.contains("Line 3 holds \"\xE2\x88\x85\", which Windows-1252 cannot store")) << err();
    // Nothing is lost: the text is in the rescue file, as UTF-8 with a mark.
    EXPECT_EQ(rescue_file(), "\xEF\xBB\xBF%\r\nG01 X1\r\n(D\xE2\x88\x85" "12)\r\nM30\r\n");
    EXPECT_TRUE(cli_stderr.contains("as UTF-8 with a byte-order mark")) << err();
}

} // namespace
