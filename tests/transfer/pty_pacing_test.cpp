// A pseudo-terminal takes every byte at once and its driver queue always reads empty,
// so only the send's own pacing keeps it from running ahead of a slow machine: the
// machine's XOFF must find at most a few bytes after it, not hundreds.
#include "transfer/network_fixture.h"

#include "sim/pty_port.h"
#include "transfer/wire_pacer.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

class PtyPacingTest : public ::testing::TestWithParam<int> {};

TEST_P(PtyPacingTest, FewBytesFollowTheMachinesXoff)
{
    const int baud = GetParam();
    PtyPort pty;
    ASSERT_TRUE(pty.open()) << pty.last_error().toStdString();
    MachineConfig m;
    m.buffer_size = 64;
    m.high_water = 32;
    m.low_water = 8;
    m.drain_cps = baud / 40.0; // a quarter of the line's rate
    m.baud = baud;
    MachineSimulator machine(pty, m);
    NetworkProgram program(pty.slave_path(), 0, baud);
    ASSERT_TRUE(program.ctx->link.open_port_and_start_request()) << program.ctx->link.open_failure().toStdString();
    const QStringList sent = NetworkProgram::numbered_program(baud >= 100000 ? 120 : 30);
    program.set_program(sent);
    ASSERT_TRUE(program.ctx->controller().start_send());
    const QByteArray wire = NetworkProgram::wire_of(sent);
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine.received().size() >= wire.size(); }));
    EXPECT_EQ(machine.received(), wire);
    EXPECT_GT(machine.xoff_count(), 0);
    EXPECT_EQ(machine.overrun_bytes(), 0);
    // The bytes already on their way plus what one look of the engine lets through.
    EXPECT_LE(machine.max_bytes_after_xoff(), WirePacer::kMaxAheadBytes + 2);
}

// The master side of a pseudo-terminal, read and written by the test itself.
struct RawPty {
    RawPty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~RawPty()
    {
        if (master >= 0)
            ::close(master);
    }
    QByteArray read_all() const
    {
        QByteArray out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        return out;
    }
    int master = -1;
    QString slave;
};

// The thread is busy elsewhere when the machine's XOFF comes, and the send's next
// burst falls due meanwhile: the XOFF, there first, holds the burst back.
TEST(PtyXoffTest, AnXoffThatCameWhileTheThreadWasBusyStopsTheNextBurst)
{
    RawPty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    NetworkProgram program(pty.slave, 0, 9600);
    ASSERT_TRUE(program.ctx->link.open_port_and_start_request()) << program.ctx->link.open_failure().toStdString();
    const QStringList sent = NetworkProgram::numbered_program(30);
    program.set_program(sent);
    ASSERT_TRUE(program.ctx->controller().start_send());
    QByteArray got;
    ASSERT_TRUE(NetworkProgram::pump_until([&] {
        got += pty.read_all();
        return got.size() >= 40;
    }));
    // What the program wrote so far crosses the terminal; then the XOFF goes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    got += pty.read_all();
    ASSERT_EQ(::write(pty.master, "\x13", 1), 1);
    // Busy: a burst (a few ms apart at 9600 baud) falls due while the XOFF waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    NetworkProgram::pump_until([] { return false; }, 50);
    EXPECT_EQ(pty.read_all(), QByteArray()) << "bytes followed the XOFF";
    EXPECT_EQ(program.ctx->controller().phase(), TransferPhase::Held);

    ASSERT_EQ(::write(pty.master, "\x11", 1), 1);
    const QByteArray wire = NetworkProgram::wire_of(sent);
    ASSERT_TRUE(NetworkProgram::pump_until([&] {
        got += pty.read_all();
        return got.size() >= wire.size();
    }));
    EXPECT_EQ(got, wire);
}

INSTANTIATE_TEST_SUITE_P(Rates, PtyPacingTest, ::testing::Values(9600, 115200),
                         [](const auto& info) { return "baud_" + std::to_string(info.param); });

} // namespace
