// A pseudo-terminal takes every byte at once and its driver queue always reads empty,
// so only the send's own pacing keeps it from running ahead of a slow machine: the
// machine's XOFF must find at most a few bytes after it, not hundreds.
#include "transfer/network_fixture.h"

#include "sim/pty_port.h"
#include "transfer/wire_pacer.h"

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

INSTANTIATE_TEST_SUITE_P(Rates, PtyPacingTest, ::testing::Values(9600, 115200),
                         [](const auto& info) { return "baud_" + std::to_string(info.param); });

} // namespace
