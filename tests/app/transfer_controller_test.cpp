/*
 * Drives TransferController through EngineFixture's simulated machine and port, and checks only
 * what the controller reports: the signals it emits and its phase and status kind. ControllerTest
 * records every outcome, progress pair and editor-lock change once listen() is called, so listen()
 * must follow start() and come before the action under test. LightTest also records the flow light
 * and status kinds, and FlowLight runs once for each handshake. Outcomes from reset() or a failed
 * open are checked without pumping, so they arrive before the call returns; sends and receives
 * need pump_until to reach their end.
 */
#include "transfer/engine_fixture.h"

#include <algorithm>


// The controller is the seam the window and the command line drive: these tests
// check what it reports, not how the engines work inside.
namespace {

struct ControllerTest : EngineFixture {
    TransferController& controller() { return ctx().controller(); }

    // The lambdas capture this, so from here on the three vectors collect every emission for the
    // rest of the test; nothing here clears them.
    void listen()
    {
        QObject::connect(&controller(), &TransferController::finished,
                         [this](const TransferOutcome& o) { outcomes.push_back(o); });
        QObject::connect(&controller(), &TransferController::progress,
                         [this](int line, int lines) { progress.push_back({line, lines}); });
        QObject::connect(&controller(), &TransferController::editor_lock_changed,
                         [this](bool locked) { locks.push_back(locked); });
    }

    // A transfer counts as ended once any outcome is reported, whatever its kind; pump_until polls
    // this.
    bool ended() const { return !outcomes.empty(); }

    std::vector<TransferOutcome> outcomes;
    std::vector<std::pair<int, int>> progress;
    std::vector<bool> locks;
};

TEST_F(ControllerTest, SendReportsEachLineThenFinishesOnce)
{
    // Handshake 0 (XON/XOFF, as MachineHoldCase notes) with false as the second argument, so the
    // send is not held Armed and runs at once.
    start(0, false);
    listen();
    set_program({"%", "O1", "%"});
    ASSERT_TRUE(controller().start_send());
    ASSERT_TRUE(pump_until([&] { return ended(); }));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Finished);
    // Progress comes as (line, total) once per line, counting from 1, so a three-line program
    // gives exactly three pairs ending at the total.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_FALSE(locks.empty());
    EXPECT_TRUE(locks.front());  // locked while sending
    EXPECT_FALSE(locks.back());  // and given back at the end
    EXPECT_EQ(controller().phase(), TransferPhase::Idle);
}

TEST_F(ControllerTest, ResetOfAnArmedSendIsCancelled)
{
    // With true as the second argument the send waits Armed, so reset() meets it before any line
    // goes out.
    start(0, true);
    listen();
    set_program({"O1"});
    ASSERT_TRUE(controller().start_send());
    EXPECT_EQ(controller().phase(), TransferPhase::Armed);
    controller().reset();
    // Checked without pumping, because the cancellation is reported inside reset().
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Cancelled);
    EXPECT_EQ(controller().phase(), TransferPhase::Idle);
    EXPECT_FALSE(controller().active());
}

TEST_F(ControllerTest, ReceiveFinishesAtTheEndMarkAndResetCancelsTheNext)
{
    start(0, false);
    listen();
    ASSERT_TRUE(controller().start_receive());
    EXPECT_EQ(controller().phase(), TransferPhase::Receiving);
    machine->punch_bytes(QByteArray("%\r\nO1\r\n%"));
    ASSERT_TRUE(pump_until([&] { return ended(); }));
    EXPECT_EQ(outcomes.back().kind, TransferOutcome::Kind::Finished);

    // Clears the modified mark left by the first receive, so the second receive starts from a
    // document with no unsaved changes.
    ctx().document.set_modified(false);
    ASSERT_TRUE(controller().start_receive());
    controller().reset();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes.back().kind, TransferOutcome::Kind::Cancelled);
    EXPECT_EQ(controller().phase(), TransferPhase::Idle);
}

TEST_F(ControllerTest, PortThatCannotOpenFailsWithItsStateText)
{
    start(0, false);
    listen();
    set_program({"O1"});
    // The next open of the simulated port fails with this text, and the failure is reported during
    // start_send, so no pumping follows and its return value is not checked.
    app->port->set_open_error(QStringLiteral("Permission denied"));
    controller().start_send();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(outcomes[0].reason.startsWith("Cannot Initialize")) << outcomes[0].reason.toStdString();
}

// Watches the flow light and the status line's meaning as the controller reports them.
struct LightTest : ControllerTest {
    void watch()
    {
        listen();
        QObject::connect(&controller(), &TransferController::flow_changed, [this](bool on) { lights.push_back(on); });
        QObject::connect(&controller(), &TransferController::status_kind_changed,
                         [this](StatusKind k) { kinds.push_back(k); });
    }
    // The light went off and on again at least once between its first and last change.
    bool cycled() const
    {
        // Starts at the second change, so the opening "on" is never taken for an off, and stops
        // one short of the end so off + 1 stays in range; fewer than three changes can never count
        // as a cycle.
        for (size_t off = 1; off + 1 < lights.size(); ++off)
            if (!lights[off] && lights[off + 1])
                return true;
        return false;
    }
    bool saw(StatusKind k) const { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

    std::vector<bool> lights;
    std::vector<StatusKind> kinds;
};

struct MachineHoldCase {
    const char* name;
    int handshake; // 0: the machine throttles with XOFF/XON, 4: with CTS
};

class FlowLight : public LightTest, public ::testing::WithParamInterface<MachineHoldCase> {};

// A control that takes the program more slowly than the line brings it holds the send
// again and again; the light follows each hold, the status line turns amber meanwhile,
// and the end leaves the light off (idle) and the status green.
TEST_P(FlowLight, FollowsTheMachineAndGoesIdleAtTheEnd)
{
    // A 128-byte buffer that holds at 64 and releases at 16, drained at 3000 characters a second,
    // empties far more slowly than 115200 baud fills it, so the machine holds the send repeatedly.
    MachineConfig m;
    m.buffer_size = 128;
    m.high_water = 64;
    m.low_water = 16;
    m.drain_cps = 3000;
    start(GetParam().handshake, false, 115200, m);
    ctx().link.port().apply({.baud = 115200});
    watch();
    QStringList program;
    // Twenty lines of 21 to 24 characters plus line ends is several times the buffer, so one send
    // crosses the high-water mark more than once.
    for (int i = 0; i < 20; ++i)
        program << QStringLiteral("N%1 G01 X%2 Y-12.5 F300").arg(i * 10).arg(i);
    set_program(program);
    // A false return passes only if an outcome has already been reported, covering a send that
    // ends within start_send.
    ASSERT_TRUE(controller().start_send() || ended());
    ASSERT_TRUE(pump_until([&] { return ended(); }));
    EXPECT_GT(machine->xoff_count(), 0) << "the machine held the send";
    // On, off and on again need at least three changes; cycled() looks for the off-then-on in the
    // middle.
    ASSERT_GE(lights.size(), 3u);
    EXPECT_TRUE(lights.front()) << "on as the send starts";
    EXPECT_TRUE(cycled()) << "off while held, on again when released";
    EXPECT_FALSE(lights.back()) << "off (idle) after the end";
    EXPECT_TRUE(saw(StatusKind::Held));
    EXPECT_TRUE(saw(StatusKind::Transferring));
    EXPECT_EQ(controller().status_kind(), StatusKind::Finished);
}

// The third argument names each instance after its case, giving xon_xoff and cts.
INSTANTIATE_TEST_SUITE_P(Handshakes, FlowLight,
                         ::testing::Values(MachineHoldCase{"xon_xoff", 0}, MachineHoldCase{"cts", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The machine's line goes while a transfer runs: the light shows idle, the status red.
TEST_F(LightTest, LineClosedLeavesTheLightIdleAndTheStatusRed)
{
    // Each pass builds its own machine and app with start() and destroys them at the end, so the
    // send and receive cases share no link or recorded signals.
    for (const bool sending : {true, false}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        start(0, false, 9600);
        watch();
        if (sending) {
            QStringList program;
            for (int i = 0; i < 40; ++i)
                program << QStringLiteral("N%1 G01 X%2").arg(i * 10).arg(i);
            set_program(program);
            QObject::connect(&controller(), &TransferController::progress, [this](int line, int) {
                if (line == 3)
                    app->link.cut(QStringLiteral("cable pulled"));
            });
            controller().start_send();
        } else {
            ASSERT_TRUE(controller().start_receive());
            EXPECT_TRUE(lights.back());
            // Part of a program arrives first, so the cut comes in the middle of the receive.
            machine_says("%\r\nO1\r\n");
            app->link.cut(QStringLiteral("cable pulled"));
        }
        ASSERT_TRUE(pump_until([&] { return ended(); }));
        EXPECT_EQ(outcomes.back().kind, TransferOutcome::Kind::Failed);
        ASSERT_FALSE(lights.empty());
        EXPECT_FALSE(lights.back());
        EXPECT_EQ(controller().status_kind(), StatusKind::Failed);
        machine.reset();
        app.reset();
        lights.clear();
        kinds.clear();
        outcomes.clear();
    }
}

// What the status line means comes from the phase and the outcome, whatever its text.
TEST_F(LightTest, TheStatusKindFollowsPhaseAndOutcome)
{
    // The Armed send reads as Held with the light off while it waits for the machine's start
    // signal.
    start(0, true);
    watch();
    EXPECT_EQ(controller().status_kind(), StatusKind::Idle);
    set_program({"%", "O1", "%"});
    ASSERT_TRUE(controller().start_send());
    EXPECT_EQ(controller().status_kind(), StatusKind::Held) << "waiting for the machine's start signal";
    EXPECT_FALSE(lights.back());
    controller().reset();
    // A cancelled send reads as Failed, while a cancelled receive below goes back to Idle.
    EXPECT_EQ(status(), "Send Cancelled");
    EXPECT_EQ(controller().status_kind(), StatusKind::Failed);

    ctx().document.set_modified(false);
    ASSERT_TRUE(controller().start_receive());
    EXPECT_EQ(controller().status_kind(), StatusKind::Transferring);
    controller().reset();
    EXPECT_EQ(status(), "COM1 Ready");
    EXPECT_EQ(controller().status_kind(), StatusKind::Idle) << "the port is ready again";

    ctx().document.set_modified(false);
    ASSERT_TRUE(controller().start_receive());
    machine->punch_bytes(QByteArray("%\r\nO1\r\n%"));
    // The third outcome follows the cancelled send and the cancelled receive.
    ASSERT_TRUE(pump_until([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(controller().status_kind(), StatusKind::Finished);
    EXPECT_FALSE(lights.back());

    // With the port unable to open, reset() leaves it not ready, so the status turns Failed
    // although nothing is running.
    app->port->set_open_error(QStringLiteral("Permission denied"));
    controller().reset();
    EXPECT_EQ(controller().status_kind(), StatusKind::Failed) << "the port cannot open";
}

TEST_F(ControllerTest, NothingToSendStartsNothingAndReportsNothing)
{
    start(0, false);
    listen();
    set_program({});
    // An empty program returns false and emits no finished signal, so not every start call is
    // followed by an outcome.
    EXPECT_FALSE(controller().start_send());
    EXPECT_FALSE(controller().active());
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(ControllerTest, ResetWhileIdleReportsNothing)
{
    start(0, false);
    listen();
    // Unlike reset of an Armed send, reset with nothing running emits no outcome.
    controller().reset();
    EXPECT_TRUE(outcomes.empty());
}

} // namespace
