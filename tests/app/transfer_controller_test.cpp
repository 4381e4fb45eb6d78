#include "transfer/engine_fixture.h"


// The controller is the seam the window and the command line drive: these tests
// check what it reports, not how the engines work inside.
namespace {

struct ControllerTest : EngineFixture {
    TransferController& controller() { return ctx().controller(); }

    void listen()
    {
        QObject::connect(&controller(), &TransferController::finished,
                         [this](const TransferOutcome& o) { outcomes.push_back(o); });
        QObject::connect(&controller(), &TransferController::progress,
                         [this](int line, int lines) { progress.push_back({line, lines}); });
        QObject::connect(&controller(), &TransferController::editor_lock_changed,
                         [this](bool locked) { locks.push_back(locked); });
    }

    bool ended() const { return !outcomes.empty(); }

    std::vector<TransferOutcome> outcomes;
    std::vector<std::pair<int, int>> progress;
    std::vector<bool> locks;
};

TEST_F(ControllerTest, SendReportsEachLineThenFinishesOnce)
{
    start(0, false);
    listen();
    set_program({"%", "O1", "%"});
    ASSERT_TRUE(controller().start_send());
    ASSERT_TRUE(pump_until([&] { return ended(); }));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Finished);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_FALSE(locks.empty());
    EXPECT_TRUE(locks.front());  // locked while sending
    EXPECT_FALSE(locks.back());  // and given back at the end
    EXPECT_EQ(controller().phase(), TransferPhase::Idle);
}

TEST_F(ControllerTest, ResetOfAnArmedSendIsCancelled)
{
    start(0, true);
    listen();
    set_program({"O1"});
    ASSERT_TRUE(controller().start_send());
    EXPECT_EQ(controller().phase(), TransferPhase::Armed);
    controller().reset();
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

    ctx().form.set_text_modified(false);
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
    app->port->set_open_error(QStringLiteral("Permission denied"));
    controller().start_send();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(outcomes[0].reason.startsWith("Cannot Initialize")) << outcomes[0].reason.toStdString();
}

TEST_F(ControllerTest, NothingToSendStartsNothingAndReportsNothing)
{
    start(0, false);
    listen();
    set_program({});
    EXPECT_FALSE(controller().start_send());
    EXPECT_FALSE(controller().active());
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(ControllerTest, ResetWhileIdleReportsNothing)
{
    start(0, false);
    listen();
    controller().reset();
    EXPECT_TRUE(outcomes.empty());
}

} // namespace
