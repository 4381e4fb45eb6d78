// Sends and receives through a network port to the simulated machine behind a
// server of our own (the one `velmora-cli machine --listen` uses).
#include "transfer/network_fixture.h"

#include "sim/network_machine_port.h"
#include "transfer/network_port.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"

#include <QElapsedTimer>
#include <QTcpServer>

namespace {

struct LineCase {
    const char* name;
    NetworkScheme scheme;
    const char* host;
};

class NetworkLineTest : public ::testing::TestWithParam<LineCase> {
protected:
    void start(NetworkScheme scheme, const char* host, int handshake = 0, MachineConfig m = {}, int baud = 115200)
    {
        server = std::make_unique<NetworkMachinePort>(scheme, QHostAddress(QString::fromLatin1(host)), 0);
        connect_program_to_server(*server, machine, program, handshake, m, baud);
    }
    AppContext& ctx() { return *program->ctx; }

    std::unique_ptr<NetworkMachinePort> server;
    std::unique_ptr<MachineSimulator> machine;
    std::unique_ptr<NetworkProgram> program;
};

// A byte 0xFF ("ÿ" in the wire's code page) is data, in both directions, also over
// Telnet, where it is the command byte.
TEST_P(NetworkLineTest, SendAndReceiveCarryEveryByte)
{
    const LineCase& c = GetParam();
    start(c.scheme, c.host);
    const QStringList sent{"%", QStringLiteral("N1 G01 X1 (\u00ff\u00ff)"), "M30", "%"};
    program->set_program(sent);
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Finished);
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->received().size() >= NetworkProgram::wire_of(sent).size(); }));
    EXPECT_EQ(machine->received(), NetworkProgram::wire_of(sent));

    program->outcome.reset();
    ASSERT_TRUE(ctx().controller().start_receive());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return server->has_client(); }));
    machine->punch_bytes(QByteArray("%\r\nO1000 (\xff)\r\nX1\xff\xffY2\r\n%"));
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Finished);
    ASSERT_EQ(ctx().document.line_count(), 4);
    EXPECT_EQ(ctx().document.line_bytes(2), QByteArray("O1000 (\xff)"));
    EXPECT_EQ(ctx().document.line_bytes(3), QByteArray("X1\xff\xffY2"));
    EXPECT_EQ(program->host.status, "Finished Receiving");
    // Both took up the connection the program had opened: a device server refuses a
    // new one while it is still letting the last one go.
    EXPECT_EQ(server->connections(), 1);
}

// A control slower than the line throttles the send with XOFF and loses nothing.
TEST_P(NetworkLineTest, XoffThrottlesTheSendWithoutOverrun)
{
    const LineCase& c = GetParam();
    start(c.scheme, c.host, 0, slow_control(), 19200);
    const QStringList sent = NetworkProgram::numbered_program(40);
    program->set_program(sent);
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->received().size() >= NetworkProgram::wire_of(sent).size(); }));
    EXPECT_EQ(machine->received(), NetworkProgram::wire_of(sent));
    EXPECT_GT(machine->xoff_count(), 0);
    EXPECT_EQ(machine->overrun_bytes(), 0);
}

// A connection that drops mid-send ends the send as a failure with the reason, and
// Reset connects again.
TEST_P(NetworkLineTest, DropMidSendFailsWithTheReasonAndResetReconnects)
{
    const LineCase& c = GetParam();
    start(c.scheme, c.host, 0, mostly_holding_control(), 9600);
    program->set_program(NetworkProgram::numbered_program(40));
    QObject::connect(&ctx().controller(), &TransferController::progress, server.get(), [&](int line, int) {
        if (line == 3)
            server->drop_client();
    });
    QElapsedTimer clock;
    clock.start();
    ctx().controller().start_send();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(program->outcome->reason.toStdString(), "The machine's line closed: the server closed the connection");
    EXPECT_EQ(program->host.status, program->outcome->reason);
    EXPECT_LT(clock.elapsed(), 3000); // the drop is noticed, not waited out
    EXPECT_FALSE(ctx().link.port_open());

    ctx().controller().reset();
    EXPECT_TRUE(ctx().link.port_open());
    EXPECT_TRUE(NetworkProgram::pump_until([&] { return server->has_client(); }));
    EXPECT_TRUE(program->host.status.endsWith(" Ready")) << program->host.status.toStdString();
}

// What came in before the drop stays in the editor; the receive is not reported finished.
TEST_P(NetworkLineTest, DropMidReceiveKeepsWhatCameIn)
{
    const LineCase& c = GetParam();
    start(c.scheme, c.host);
    ASSERT_TRUE(ctx().controller().start_receive());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return server->has_client(); }));
    machine->punch_bytes("%\r\nO1000\r\nX1 Y2\r\nX3");
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->punch_done() && ctx().document.line_count() >= 3; }));
    server->drop_client();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }, 3000));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(program->outcome->reason.startsWith("The machine's line closed"));
    ASSERT_EQ(ctx().document.line_count(), 4);
    EXPECT_EQ(ctx().document.line_bytes(3), "X1 Y2");
    EXPECT_EQ(ctx().document.line_bytes(4), "X3"); // the unfinished last line too
    EXPECT_NE(program->host.status, "Finished Receiving");
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkLineTest,
                         ::testing::Values(LineCase{"raw_ipv4", NetworkScheme::Tcp, "127.0.0.1"},
                                           LineCase{"rfc2217_ipv4", NetworkScheme::Rfc2217, "127.0.0.1"},
                                           LineCase{"rfc2217_ipv6", NetworkScheme::Rfc2217, "::1"}),
                         [](const auto& info) { return std::string(info.param.name); });

class Rfc2217LineTest : public NetworkLineTest {};

TEST_F(Rfc2217LineTest, TheFormatSetsUpTheServersLine)
{
    start(NetworkScheme::Rfc2217, "127.0.0.1", 0, {}, 9600);
    ctx().copy.data_bits = 7;
    ctx().copy.parity = u'E';
    ctx().copy.stop_bits = 2;
    ASSERT_TRUE(ctx().link.open_port_and_start_request());
    const auto& s = server->line_settings();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return s.stop_size == 2 && s.dtr && s.rts; }));
    EXPECT_TRUE(s.binary_agreed);
    EXPECT_TRUE(s.com_port_agreed);
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.data_bits, 7);
    EXPECT_EQ(s.parity, comport::PARITY_EVEN);
    EXPECT_EQ(s.flow, comport::CONTROL_FLOW_XONXOFF); // the software handshake
}

// CTS comes from the server's modem-state notices: the hardware handshake holds the
// send while the control has RTS low, and nothing overruns.
TEST_F(Rfc2217LineTest, CtsFromTheServerHoldsTheSend)
{
    start(NetworkScheme::Rfc2217, "127.0.0.1", 4, slow_control(), 19200);
    EXPECT_TRUE(NetworkProgram::pump_until([&] { return server->line_settings().flow == comport::CONTROL_FLOW_HARDWARE; }));
    const QStringList sent = NetworkProgram::numbered_program(40);
    program->set_program(sent);
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->received().size() >= NetworkProgram::wire_of(sent).size(); }));
    EXPECT_EQ(machine->received(), NetworkProgram::wire_of(sent));
    EXPECT_GT(machine->xoff_count(), 0); // times the control dropped RTS
    EXPECT_EQ(machine->overrun_bytes(), 0);
}

// Reset stops a held send and has the server throw away what it still holds for the line.
TEST_F(Rfc2217LineTest, ResetDuringASendPurgesTheServer)
{
    start(NetworkScheme::Rfc2217, "127.0.0.1", 0, {}, 9600);
    program->set_program(NetworkProgram::numbered_program(20));
    machine->punch_bytes("\x13"); // XOFF: the send is held from its start
    NetworkProgram::pump_until([&] { return machine->punch_done(); });
    QTimer::singleShot(200, [&] { ctx().controller().reset(); });
    ctx().controller().start_send();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Cancelled);
    EXPECT_TRUE(NetworkProgram::pump_until([&] { return server->line_settings().purges > 0; }));
}

TEST(NetworkPortTest, RawTcpRefusesTheHardwareHandshake)
{
    NetworkProgram program(QStringLiteral("tcp://127.0.0.1:9"), 4);
    EXPECT_FALSE(program.ctx->link.open_port_and_start_request());
    EXPECT_TRUE(program.ctx->link.open_failure().contains("no modem lines")) << program.ctx->link.open_failure().toStdString();
}

// Nobody listens: "Cannot Initialize" with the reason, at once rather than after the time-out.
TEST(NetworkPortTest, AServerThatIsNotThereIsReportedWithItsReason)
{
    for (const char* host : {"127.0.0.1", "[::1]"}) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QString::fromLatin1(host).remove('[').remove(']')), 0));
        const QString address = QStringLiteral("rfc2217://%1:%2").arg(QString::fromLatin1(host)).arg(probe.serverPort());
        probe.close();
        NetworkProgram program(address);
        program.set_program({"N1"});
        QElapsedTimer clock;
        clock.start();
        program.ctx->controller().start_send();
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(program.host.status, "Cannot Initialize: " + address);
        EXPECT_EQ(program.ctx->link.open_failure(), "Cannot Initialize: " + address + " (connection refused)");
        ASSERT_TRUE(program.outcome);
        EXPECT_EQ(program.outcome->kind, TransferOutcome::Kind::Failed);
        EXPECT_TRUE(program.outcome->reason.contains("connection refused"));
    }
}

// A server that accepts but never answers the Telnet negotiation: the port gives up
// after its time-out, and the program keeps running meanwhile. The receive that was
// starting ends as failed with the reason.
TEST(NetworkPortTest, ConnectingKeepsTheProgramRunning)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
    NetworkProgram program(address);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(program.ctx->controller().start_receive());
    EXPECT_TRUE(program.ctx->link.port_opening()); // returned before the server answered
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program.outcome.has_value(); }, kNetworkConnectTimeoutMs + 5000));
    EXPECT_GE(clock.elapsed(), kNetworkConnectTimeoutMs - 100);
    EXPECT_LT(clock.elapsed(), kNetworkConnectTimeoutMs + 2000);
    EXPECT_GT(ticks, 20); // timers ran while it waited
    EXPECT_FALSE(program.ctx->link.port_open());
    EXPECT_TRUE(program.ctx->link.open_failure().contains("did not answer"));
    EXPECT_EQ(program.outcome->kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(program.outcome->reason, program.ctx->link.open_failure());
    EXPECT_EQ(program.host.status, "Cannot Initialize: " + address);
}

} // namespace
