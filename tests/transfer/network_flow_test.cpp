// A device server that holds the line's flow itself: the port asks for the machine's
// flow control over RFC 2217, and a send to a server that confirms it goes in large
// pieces, while one that refuses, stays silent, answers only once or keeps the
// machine's XON/XOFF to itself gets the send paced to the line.
#include "transfer/network_fixture.h"

#include "sim/network_machine_port.h"
#include "transfer/far_end_pacing.h"
#include "transfer/serial_port.h"

namespace {

using FlowAnswer = NetworkMachinePort::FlowAnswer;

// A control at a quarter of a 19200 line's rate with a small buffer: it says XOFF
// within the program's first lines, and often after, however slowly a loaded machine
// lets the send run.
MachineConfig quick_to_stop_control()
{
    MachineConfig m = slow_control();
    m.buffer_size = 64;
    m.high_water = 32;
    m.low_water = 8;
    return m;
}

class NetworkFlowTest : public ::testing::Test {
protected:
    void start(NetworkScheme scheme, int handshake, FlowAnswer answer, MachineConfig m, int baud)
    {
        server = std::make_unique<NetworkMachinePort>(scheme, QHostAddress(QHostAddress::LocalHost), 0);
        server->set_flow_answer(answer);
        connect_program_to_server(*server, machine, program, handshake, m, baud);
    }
    // Sends `sent` and waits until the control has every byte of it.
    void send_whole(const QStringList& sent)
    {
        program->set_program(sent);
        ASSERT_TRUE(ctx().controller().start_send());
        const QByteArray wire = NetworkProgram::wire_of(sent);
        ASSERT_TRUE(NetworkProgram::pump_until([&] { return machine->received().size() >= wire.size(); }))
            << "got " << machine->received().size() << " of " << wire.size();
        ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
        EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Finished);
        EXPECT_EQ(machine->received(), wire);
    }
    AppContext& ctx() { return *program->ctx; }
    const SerialPort& port() { return ctx().link.port(); }

    std::unique_ptr<NetworkMachinePort> server;
    std::unique_ptr<MachineSimulator> machine;
    std::unique_ptr<NetworkProgram> program;
};

struct RequestCase {
    const char* name;
    NetworkScheme scheme;
    int handshake;
    int asked; // the SET-CONTROL flow value the server got; 0: none
    bool server_holds;
    // The port counts on the server's XON/XOFF only once the control's XON or XOFF has
    // come through it (this control never sends one); on hardware flow at once.
    bool port_counts_on_it;
};

class FlowRequestTest : public NetworkFlowTest, public ::testing::WithParamInterface<RequestCase> {};

// Only RFC 2217 can ask, and only the software and hardware handshakes have a flow
// control a server could hold.
TEST_P(FlowRequestTest, TheServerIsAskedForTheMachinesFlowControl)
{
    const RequestCase& c = GetParam();
    start(c.scheme, c.handshake, FlowAnswer::Hold, {}, 9600);
    send_whole({"%", "N1 G01 X1", "%"});
    EXPECT_EQ(server->line_settings().flow, c.asked);
    EXPECT_EQ(server->holds_flow(), c.server_holds);
    EXPECT_EQ(port().far_end_holds_flow(), c.port_counts_on_it);
}

INSTANTIATE_TEST_SUITE_P(
    Handshakes, FlowRequestTest,
    ::testing::Values(
        RequestCase{"rfc2217_software", NetworkScheme::Rfc2217, 0, comport::CONTROL_FLOW_XONXOFF, true, false},
        RequestCase{"rfc2217_none", NetworkScheme::Rfc2217, 1, comport::CONTROL_FLOW_NONE, false, false},
        RequestCase{"rfc2217_hardware", NetworkScheme::Rfc2217, 4, comport::CONTROL_FLOW_HARDWARE, true, true},
        RequestCase{"raw_software", NetworkScheme::Tcp, 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    FlowAnswer answer;
    bool server_holds;
    bool large_pieces; // the port counts on the server to the end
};

class FlowAnswerTest : public NetworkFlowTest, public ::testing::WithParamInterface<AnswerCase> {};

// Whatever the server answers, a control slower than the line gets the whole program,
// never overruns and never gets more than a Fanuc's 10 characters after its XOFF. A
// server that confirmed and passes the control's XON/XOFF on gets the program in large
// pieces. One that refuses, stays silent or keeps XON/XOFF to itself gets it paced to
// the line; so does one that answers only its first request, once its silence has
// lasted: the send never waits on it. A server that confirms XON/XOFF but keeps the
// control's XON and XOFF to itself (as ser2net's serial driver does) holds on stops
// the program never sees, so the port does not count on it however often it confirms.
TEST_P(FlowAnswerTest, AThrottledSendArrivesWholeWhateverTheServerAnswers)
{
    const AnswerCase& c = GetParam();
    start(NetworkScheme::Rfc2217, 0, c.answer, quick_to_stop_control(), 19200);
    send_whole(NetworkProgram::numbered_program(20));
    EXPECT_GT(machine->xoff_count(), 0);
    EXPECT_EQ(machine->overrun_bytes(), 0);
    EXPECT_LE(machine->max_bytes_after_xoff(), 10);
    EXPECT_EQ(server->holds_flow(), c.server_holds);
    EXPECT_EQ(port().far_end_holds_flow(), c.large_pieces);
    if (c.large_pieces)
        EXPECT_GE(server->largest_piece(), 200);
}

INSTANTIATE_TEST_SUITE_P(Servers, FlowAnswerTest,
                         ::testing::Values(AnswerCase{"confirming", FlowAnswer::Hold, true, true},
                                           AnswerCase{"refusing", FlowAnswer::Refuse, false, false},
                                           AnswerCase{"silent", FlowAnswer::Ignore, false, false},
                                           AnswerCase{"answering_once", FlowAnswer::Once, true, false},
                                           AnswerCase{"keeping_xon_xoff", FlowAnswer::Swallow, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The control holds the send most of the time: through all its stops the send stays
// within its bound ahead of the line, so when it reports finished the server holds no
// more than that, and Reset would have stopped the control as soon.
TEST_F(NetworkFlowTest, AHeldSendStaysWithinItsBoundThroughTheStops)
{
    start(NetworkScheme::Rfc2217, 0, FlowAnswer::Hold, mostly_holding_control(), 9600);
    program->set_program(NetworkProgram::numbered_program(16));
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Finished);
    EXPECT_TRUE(port().far_end_holds_flow());
    const qint64 byte_ns = 10 * 1'000'000'000LL / 9600;
    EXPECT_LE(server->line_backlog(), FarEndPacing::held_ahead_bytes(byte_ns) + 16);
}

// Reset while the server holds part of the program behind the control's XOFF: the
// send ends at once, the server throws what it holds away, and nothing more of the
// program reaches the control.
TEST_F(NetworkFlowTest, ResetDuringAHeldSendPurgesWhatTheServerHolds)
{
    start(NetworkScheme::Rfc2217, 0, FlowAnswer::Hold, mostly_holding_control(), 9600);
    program->set_program(NetworkProgram::numbered_program(40));
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(NetworkProgram::pump_until(
        [&] { return port().far_end_holds_flow() && machine->holding() && server->line_backlog() > 0; }));
    ctx().controller().reset();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program->outcome.has_value(); }, 1000));
    EXPECT_EQ(program->outcome->kind, TransferOutcome::Kind::Cancelled);
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return server->line_settings().purges > 0; }, 1000));
    EXPECT_EQ(server->line_backlog(), 0);
    const qsizetype got = machine->received().size();
    // Long enough for the control to drain to its XON and for anything left to follow.
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return !machine->holding(); }, 2000));
    NetworkProgram::pump_until([] { return false; }, 100);
    EXPECT_EQ(machine->received().size(), got);
}

} // namespace
