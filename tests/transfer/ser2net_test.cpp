// Through ser2net, the reference device server, to the simulated machine on a
// pseudo-terminal that ser2net opens as its serial device. A pseudo-terminal has no
// modem lines, so ser2net has no CTS to pass on: the hardware handshake over RFC 2217
// is tested against our own server (network_line_test.cpp).
#include "transfer/network_fixture.h"

#include "sim/pty_port.h"
#include "support/ser2net_server.h"
#include "transfer/serial_port.h"

namespace {

class Ser2netTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!Ser2netServer::available())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    }
    void start(MachineConfig m = {}, int baud = 115200)
    {
        ASSERT_TRUE(pty.open()) << pty.last_error().toStdString();
        m.baud = baud;
        machine = std::make_unique<MachineSimulator>(pty, m);
        ASSERT_TRUE(server.start(pty.slave_path(), baud)) << server.error().toStdString();
        const QString address = GetParam() ? server.rfc2217_address() : server.raw_address();
        program = std::make_unique<NetworkProgram>(address, 0, baud);
        ASSERT_TRUE(program->ctx->link.open_port_and_start_request()) << program->ctx->link.open_failure().toStdString();
    }
    AppContext& ctx() { return *program->ctx; }

    PtyPort pty;
    std::unique_ptr<MachineSimulator> machine;
    Ser2netServer server;
    std::unique_ptr<NetworkProgram> program;
};

TEST_P(Ser2netTest, SendAndReceiveCarryEveryByte)
{
    start();
    const QStringList sent{"%", QStringLiteral("N1 G01 X1 (\u00ff)"), QStringLiteral("\u00ff\u00ff"), "M30", "%"};
    program->set_program(sent);
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Finished);
    const QByteArray wire = NetworkProgram::wire_of(sent);
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->received().size() >= wire.size(); }));
    EXPECT_EQ(machine->received(), wire);

    program->outcome.reset();
    ASSERT_TRUE(ctx().controller().start_receive());
    machine->punch_bytes(QByteArray("%\r\nO1000 (\xff)\r\nX1\xff\xffY2\r\n%"));
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Finished);
    ASSERT_EQ(ctx().document.line_count(), 4);
    EXPECT_EQ(ctx().document.line_bytes(2), QByteArray("O1000 (\xff)"));
    EXPECT_EQ(ctx().document.line_bytes(3), QByteArray("X1\xff\xffY2"));
}

TEST_P(Ser2netTest, XoffThrottlesTheSendWithoutOverrun)
{
    start(slow_control(), 19200);
    const QStringList sent = NetworkProgram::numbered_program(40);
    program->set_program(sent);
    ASSERT_TRUE(ctx().controller().start_send());
    const QByteArray wire = NetworkProgram::wire_of(sent);
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->received().size() >= wire.size(); }))
        << (program->outcome ? program->outcome->reason.toStdString() : std::string("no outcome")) << " status "
        << program->host.status.toStdString() << " got " << machine->received().size() << " of " << wire.size();
    EXPECT_EQ(machine->received(), wire);
    EXPECT_GT(machine->xoff_count(), 0);
    EXPECT_EQ(machine->overrun_bytes(), 0);
    EXPECT_LE(machine->max_bytes_after_xoff(), 10); // what a Fanuc control tolerates
    // ser2net confirms XON/XOFF over RFC 2217, but its serial driver takes the control's
    // XON and XOFF: the send must not count on stops it never sees.
    EXPECT_FALSE(ctx().link.port().far_end_holds_flow());
}

// ser2net goes away in the middle of a send: the send fails with the reason.
TEST_P(Ser2netTest, ServerGoingAwayFailsTheSend)
{
    start(mostly_holding_control(), 9600);
    program->set_program(NetworkProgram::numbered_program(40));
    QObject::connect(&ctx().controller(), &TransferController::progress, [&](int line, int) {
        if (line == 3)
            server.stop();
    });
    ctx().controller().start_send();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(program->outcome->reason.startsWith("The machine's line closed: ")) << program->outcome->reason.toStdString();
    EXPECT_FALSE(ctx().link.port_open());
}

INSTANTIATE_TEST_SUITE_P(Modes, Ser2netTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "rfc2217" : "raw"); });

} // namespace
