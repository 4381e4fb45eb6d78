/*
 * Checks the send's flow control against MachineSimulator on the far end of the virtual link. With
 * XON/XOFF (handshake 0) or CTS (handshake 4), a control that drains at a quarter of the line's
 * speed must throttle the send. It must receive every byte exactly once and never overrun. Two
 * further tests pin down how handshakes 1 and 2 behave.
 */
#include "transfer/engine_fixture.h"
#include "transfer/character_output.h"
#include "transfer/send_engine.h"

namespace {

struct FlowCase {
    const char* name;
    int handshake;
    int baud;
};

class FlowControlTest : public EngineFixture, public ::testing::WithParamInterface<FlowCase> {};

// A control that consumes more slowly than the line delivers must throttle the send,
// and the send must stop within the control's tolerance after each stop signal.
TEST_P(FlowControlTest, SlowControlThrottlesWithoutOverrun)
{
    const FlowCase& c = GetParam();
    MachineConfig m;
    // A 128-byte control buffer, with high and low water marks at 64 and 16 bytes.
    m.buffer_size = 128;
    m.high_water = 64;
    m.low_water = 16;
    // At 8N1 a byte takes ten bit times, so the line carries baud/10 bytes a second; baud/40 is a
    // quarter of that, e.g. 240 bytes a second at 9600.
    m.drain_cps = c.baud / 40.0; // a quarter of the line's speed
    start(c.handshake, false, c.baud, m);
    // The fixture's copy settings say 115200; this sets the program's end to the case's rate.
    ctx().link.port().apply({.baud = c.baud});
    QStringList program;
    const int lines = c.baud >= 100000 ? 60 : 12;
    for (int i = 0; i < lines; ++i)
        program << QStringLiteral("N%1 G01 X%2 Y-12.5 F300").arg(i * 10).arg(i);
    set_program(program);
    begin_send(ctx());
    ASSERT_TRUE(pump_until_finished());
    EXPECT_EQ(status(), "Finished Sending");
    // Finished Sending can come while bytes are still held or on the line, so the test waits up to
    // 20 s for all of them to reach the simulator.
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= wire_of(program).size(); }, 20000));
    EXPECT_EQ(machine->received(), wire_of(program));
    EXPECT_GT(machine->xoff_count(), 0);
    EXPECT_EQ(machine->overrun_bytes(), 0);
    // With XON/XOFF, the bytes the port let through after an XOFF must stay within
    // kMaxQueuedBytes.
    if (c.handshake == 0)
        EXPECT_LE(app->port->max_bytes_after_xoff(), kMaxQueuedBytes);
}

INSTANTIATE_TEST_SUITE_P(Handshakes, FlowControlTest,
                         ::testing::Values(FlowCase{"xon_9600", 0, 9600}, FlowCase{"xon_115200", 0, 115200},
                                           FlowCase{"cts_9600", 4, 9600}, FlowCase{"cts_115200", 4, 115200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowControlTest, HandshakeOneIgnoresXoff)
{
    start(1, false);
    set_program({"N1", "N2"});
    // 0x13 is XOFF; the zero-delay timer delivers it once the event loop runs, after the send has
    // begun.
    QTimer::singleShot(0, [&] { app->machine.write("\x13", 1); });
    begin_send(ctx());
    ASSERT_TRUE(pump_until_finished());
    EXPECT_EQ(status(), "Finished Sending");
    // Handshake 1 sends both lines, 8 bytes with CR LF, as if no XOFF had come.
    pump_until([&] { return machine->received().size() >= 8; });
    EXPECT_EQ(machine->received(), "N1\r\nN2\r\n");
}

TEST_F(FlowControlTest, HandshakeTwoWithoutWaitSendsNothing)
{
    start(2, false);
    set_program({"N1"});
    begin_send(ctx());
    // Pumps for 50 ms with a condition that never holds, which gives the send time to write if it
    // were going to.
    pump_until([] { return false; }, 50);
    EXPECT_TRUE(machine->received().isEmpty());
    EXPECT_FALSE(app->host.buttons_enabled);
}

} // namespace
