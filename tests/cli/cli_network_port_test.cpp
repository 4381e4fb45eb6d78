// velmora-cli with a machine behind a network port, the far end a plain socket of the
// test's: one that takes bytes only when told to, one nobody listens on, one the
// command must leave alone.
#include "support/cli_machine.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on the loopback address whose connections have a small receive
// buffer. Nobody accepts or reads until the test does.
struct LoopbackListener {
    LoopbackListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~LoopbackListener()
    {
        if (peer >= 0)
            ::close(peer);
        ::close(fd);
    }
    QByteArray address() const { return "tcp://127.0.0.1:" + QByteArray::number(port); }
    // The connection the command made, if it made one by now.
    bool take_connection()
    {
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return peer >= 0;
    }
    // Everything that came until the command closed its end.
    QByteArray read_to_end() const
    {
        QByteArray got;
        char buf[65536];
        for (ssize_t n; (n = ::read(peer, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            got.append(buf, n);
        }
        return got;
    }

    int fd = -1;
    int peer = -1;
    quint16 port = 0;
};

// A loopback port nobody listens on: connecting is refused at once.
QByteArray refused_address()
{
    LoopbackListener closed_soon;
    return closed_soon.address();
}

class CliNetworkPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.dir.isValid()); }
    void TearDown() override { stop_process(cli); }

    // Format M1 on `address`. The rate only paces the send: a fast one keeps it short.
    void write_format(const QByteArray& address)
    {
        ASSERT_TRUE(tmp.write("dnc.ini", "[Harbeck]\r\nLastMachine=M1\r\n[M1]\r\nCommPort=" + address +
                                             "\r\nCommBaudRate=10000000\r\nWaitForSignal=0\r\n"));
    }
    void start_cli(const QStringList& args) { ASSERT_TRUE(start_cli_in(cli, tmp.dir.path(), args)); }
    // Waits until the command line has written `text` on stderr.
    bool cli_says(const QByteArray& text, int timeout_ms = 20000) { return wait_for_stderr(cli, cli_stderr, text, timeout_ms); }
    // Waits for the command line to end; its exit code, or -1 when it did not.
    int cli_exit(int timeout_ms = 20000) { return wait_for_exit(cli, cli_stderr, timeout_ms); }
    QByteArray last_line() const { return cli_stderr.trimmed().split('\n').last(); }

    TempFolder tmp;
    QProcess cli;
    QByteArray cli_stderr;
};

// Far more than the peer's buffer, little enough for the sending system to take it all:
// the send's lines are all handed on while most of the bytes still wait to go.
QByteArray big_program(QByteArray* wire)
{
    QByteArray program;
    for (int n = 1; n <= 4000; ++n) {
        const QByteArray line = "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 97) + " Y-12.5";
        program += line + "\n";
        *wire += line + "\r\n";
    }
    return program;
}

TEST_F(CliNetworkPort, SendExitsOnlyOnceThePeerHasTakenEveryByte)
{
    LoopbackListener peer;
    write_format(peer.address());
    QByteArray wire;
    ASSERT_TRUE(tmp.write("prog.nc", big_program(&wire)));
    start_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"});
    ASSERT_TRUE(cli_says("100.0%")) << cli_stderr.constData();
    // Longer than any fixed wait for the last bytes would be.
    const bool ended_before_reading = cli.waitForFinished(1500);
    ASSERT_TRUE(peer.take_connection());
    const QByteArray got = peer.read_to_end();
    EXPECT_EQ(cli_exit(), 0) << cli_stderr.constData();
    EXPECT_FALSE(ended_before_reading) << "it ended while the peer had not taken the bytes";
    EXPECT_EQ(got.size(), wire.size());
    EXPECT_TRUE(got == wire);
}

// Ctrl-C ends the wait for a peer that never takes the bytes, as Reset.
TEST_F(CliNetworkPort, InterruptEndsTheWaitForAPeerThatTakesNothing)
{
    LoopbackListener peer;
    write_format(peer.address());
    QByteArray wire;
    ASSERT_TRUE(tmp.write("prog.nc", big_program(&wire)));
    start_cli({"send", "--data-folder", tmp.dir.path(), "prog.nc"});
    ASSERT_TRUE(cli_says("100.0%")) << cli_stderr.constData();
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    EXPECT_EQ(cli_exit(5000), 1) << cli_stderr.constData();
    EXPECT_TRUE(last_line().contains("did not go out")) << cli_stderr.constData();
}

// A port that cannot be reached ends the command with the reason on its last line.
TEST_F(CliNetworkPort, UnreachablePortGivesTheReasonOnTheLastLine)
{
    write_format(refused_address());
    ASSERT_TRUE(tmp.write("prog.nc", "N1\n"));
    const QStringList commands[] = {{"send", "prog.nc"}, {"receive", "out.nc"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.front().toStdString());
        cli_stderr.clear();
        start_cli(QStringList{command.front(), "--data-folder", tmp.dir.path(), command.back()});
        EXPECT_EQ(cli_exit(), 3) << cli_stderr.constData();
        EXPECT_TRUE(last_line().contains("connection refused")) << cli_stderr.constData();
    }
}

// `script` connects only for a script that uses the port.
TEST_F(CliNetworkPort, ScriptConnectsOnlyWhenItUsesThePort)
{
    struct Case {
        const char* script;
        bool connects;
        QByteArray sent;
    };
    const Case cases[] = {
        {"SetLine(1, \"N2\")\n", false, {}},
        {"Output(\"G04\\r\\n\")\nSendXoff()\n", true, "G04\r\n\x13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LoopbackListener peer;
        write_format(peer.address());
        ASSERT_TRUE(tmp.write("edit.lua", c.script));
        ASSERT_TRUE(tmp.write("prog.nc", "N1\n"));
        start_cli({"script", "--data-folder", tmp.dir.path(), "edit.lua", "prog.nc"});
        EXPECT_EQ(cli_exit(), 0) << cli_stderr.constData();
        ASSERT_EQ(peer.take_connection(), c.connects);
        if (c.connects)
            EXPECT_EQ(peer.read_to_end(), c.sent);
    }
}

} // namespace
