// The machine's line going away in the middle of a transfer: the transfer fails at
// once with the reason, nothing waits on a dead port, and what came in is kept.
#include "transfer/engine_fixture.h"
#include "transfer/pty_fixture.h"

#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

QStringList editor_lines(const AppContext& ctx)
{
    QStringList out;
    for (int n = 1; n <= ctx.document.line_count(); ++n)
        out << ctx.document.line_text(n);
    return out;
}

// Where the transfer stands when the line goes.
enum class Stage { SendHeld, Armed, Receiving };

// One loss scenario: the handshake, where the transfer stands when the line is cut, and whether
// the receive's quiet-time timer is on.
struct LossCase {
    const char* what;
    int handshake;
    Stage stage;
    bool end_timer; // the receive's quiet-time timer is on
};

class VirtualLineLoss : public EngineFixture, public ::testing::WithParamInterface<LossCase> {
protected:
    void listen()
    {
        // Collects every finished outcome, so a case can check that the failure is reported once
        // and not again later.
        QObject::connect(&ctx().controller(), &TransferController::finished,
                         [this](const TransferOutcome& o) { outcomes.push_back(o); });
    }
    std::vector<TransferOutcome> outcomes;
};

TEST_P(VirtualLineLoss, FailsWithinASecondWithTheReason)
{
    const LossCase& c = GetParam();
    // Only the Armed stage asks the send to wait for the machine's signal, which leaves start_send
    // returning in the Armed phase.
    start(c.handshake, c.stage == Stage::Armed);
    listen();
    ctx().panel.after_receive_timer = c.end_timer;
    // One second of quiet time, which the 1300 ms wait at the end outlasts.
    ctx().copy.auto_receive_seconds = 1;
    // With '%' as the after-string, an after-string written after the failed send would show as
    // the last byte on the wire.
    ctx().panel.after_string = "%";
    set_program({"N1", "N2", "N3"});

    QElapsedTimer since_cut;
    double cpu_at_cut = 0;
    // Records CPU time and starts the clock just as the link is cut, so the checks can measure the
    // held period before the cut and the reaction after it.
    auto cut = [&] {
        cpu_at_cut = cpu_seconds();
        since_cut.start();
        app->link.cut(QStringLiteral("cable pulled"));
    };
    const double cpu_before = cpu_seconds();
    switch (c.stage) {
    case Stage::SendHeld:
        // Held by XOFF, or by CTS low, from the first byte on; the cut comes while held.
        if (c.handshake == 4)
            app->machine.set_rts(false);
        else
            QTimer::singleShot(0, [&] { machine_says("\x13"); });
        // Lowering RTS on the machine's end holds the program's CTS low. With XON/XOFF, a
        // zero-delay XOFF comes right after start_send instead. The cut follows 400 ms later.
        QTimer::singleShot(400, cut);
        ASSERT_TRUE(ctx().controller().start_send());
        break;
    case Stage::Armed:
        ASSERT_TRUE(ctx().controller().start_send());
        ASSERT_EQ(ctx().controller().phase(), TransferPhase::Armed);
        QTimer::singleShot(400, cut);
        break;
    case Stage::Receiving:
        ASSERT_TRUE(ctx().controller().start_receive());
        // Two whole lines and an unfinished N1 with no line end, so only two lines appear before
        // the cut.
        machine_says("%\r\nO1\r\nN1");
        ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 2; }));
        QTimer::singleShot(400, cut);
        break;
    }
    ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }, 3000));
    // The failure must be reported within a second of the cut.
    EXPECT_LT(since_cut.elapsed(), 1000);
    // A held send waits inside the engine (the other stages wait in this test's own
    // loop): that wait lets the processor rest.
    if (c.stage == Stage::SendHeld)
        EXPECT_LT(cpu_at_cut - cpu_before, 0.1);

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
    // The reason joins a fixed prefix with the text passed to cut().
    EXPECT_EQ(outcomes[0].reason, "The machine's line closed: cable pulled");
    EXPECT_EQ(status(), "The machine's line closed: cable pulled");
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
    if (c.stage == Stage::SendHeld) {
        EXPECT_FALSE(app->host.status_history.contains("Send Cancelled"));
        EXPECT_FALSE(app->port->wire_log().endsWith('%')) << "no after-string after a failed send";
    }
    if (c.stage == Stage::Receiving) {
        EXPECT_EQ(editor_lines(ctx()), (QStringList{"%", "O1", "N1"})) << "the unfinished last line is kept too";
        EXPECT_TRUE(ctx().document.modified());
    }
    // Past the quiet time the failure stands.
    pump_until([] { return false; }, 1300);
    EXPECT_FALSE(app->host.status_history.contains("Finished Receiving"));
    EXPECT_EQ(outcomes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, VirtualLineLoss,
    ::testing::Values(LossCase{"send held by XOFF", 0, Stage::SendHeld, false},
                      LossCase{"send held by CTS", 4, Stage::SendHeld, false},
                      LossCase{"armed for DC1", 0, Stage::Armed, false},
                      LossCase{"armed for CTS", 4, Stage::Armed, false},
                      LossCase{"receive", 0, Stage::Receiving, false},
                      LossCase{"receive with the end timer", 0, Stage::Receiving, true}),
    [](const ::testing::TestParamInfo<LossCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; for example, "armed for DC1" becomes armed_for_DC1.
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

using VirtualLineBack = EngineFixture;

TEST_F(VirtualLineBack, ResetOpensThePortAgainOnceTheLineIsBack)
{
    start(0, false);
    // Cutting with no transfer running still closes the port and shows the reason.
    app->link.cut(QStringLiteral("cable pulled"));
    ASSERT_TRUE(pump_until([&] { return status() == "The machine's line closed: cable pulled"; }));
    EXPECT_FALSE(ctx().link.port_open());

    // While the port refuses to open, reset reports that it cannot initialize.
    app->port->set_open_error(QStringLiteral("Serial port not found: /dev/ttyS0"));
    ctx().controller().reset();
    EXPECT_EQ(status(), "Cannot Initialize: Comm 1");

    // With the error cleared and the machine's end open again, reset reopens the port and a send
    // goes through: the four bytes N1 CR LF.
    app->port->set_open_error(QString());
    app->machine.open();
    ctx().controller().reset();
    EXPECT_EQ(status(), "COM1 Ready");
    set_program({"N1"});
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(pump_until_finished());
    EXPECT_EQ(status(), "Finished Sending");
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 4; }));
    EXPECT_EQ(machine->received(), "N1\r\n");
}

// The same on a real tty, whose far end hangs up.
using PtyLineLoss = PtyFixture;

TEST_F(PtyLineLoss, HangUpDuringAHeldSendFailsAndNothingSpins)
{
    start();
    // Long enough that the machine's XOFF catches it under way.
    QStringList program;
    // 5000 lines keep the send under way when the XOFF at time zero holds it; the hang-up comes
    // 500 ms later.
    for (int i = 0; i < 5000; ++i)
        program << QStringLiteral("N%1 G01 X%1").arg(i);
    set_program(program);
    QTimer::singleShot(0, [&] { machine_port.write("\x13", 1); });
    QElapsedTimer since_hang_up;
    double cpu_at_hang_up = 0;
    const double cpu_before = cpu_seconds();
    QTimer::singleShot(500, [&] {
        cpu_at_hang_up = cpu_seconds();
        since_hang_up.start();
        machine_hangs_up();
    });
    ASSERT_TRUE(ctx->controller().start_send());
    ASSERT_TRUE(pump_until([&] { return ended(); }, 3000));
    EXPECT_LT(since_hang_up.elapsed(), 1000);
    // Under 0.25 s of CPU over the 500 ms the send was held before the hang-up: the held send
    // waits rather than spins.
    EXPECT_LT(cpu_at_hang_up - cpu_before, 0.25);
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(host.status, "The machine's line closed: the device was removed");
    EXPECT_FALSE(ctx->link.port_open());

    // Nothing keeps polling the dead line afterwards.
    const double cpu_after = cpu_seconds();
    // Half a second after the failure must cost under 0.15 s of CPU.
    settle(500);
    EXPECT_LT(cpu_seconds() - cpu_after, 0.15);
}

TEST_F(PtyLineLoss, HangUpDuringAReceiveKeepsTheLinesAndNeverFinishesIt)
{
    // Runs once without and once with the end timer. Each round discards the previous simulator
    // and context and closes the far end before start() builds them again.
    for (const bool end_timer : {false, true}) {
        SCOPED_TRACE(end_timer ? "with the end timer" : "without the end timer");
        outcomes.clear();
        machine.reset();
        ctx.reset();
        machine_port.close();
        start();
        ctx->panel.after_receive_timer = end_timer;
        ctx->copy.auto_receive_seconds = 1;
        ASSERT_TRUE(ctx->controller().start_receive());
        // Three complete lines, so the document shows three lines before the hang-up.
        machine->punch_bytes("%\r\nO1\r\nN1\r\n");
        ASSERT_TRUE(pump_until([&] { return ctx->document.line_count() == 3; }));
        QElapsedTimer since_hang_up;
        since_hang_up.start();
        machine_hangs_up();
        ASSERT_TRUE(pump_until([&] { return ended(); }, 3000));
        EXPECT_LT(since_hang_up.elapsed(), 1000);
        EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
        EXPECT_EQ(editor_lines(*ctx), (QStringList{"%", "O1", "N1"}));
        EXPECT_TRUE(ctx->document.modified());
        // 1200 ms outlasts the one-second quiet time, so a late Finished Receiving or a second
        // outcome would show.
        settle(1200);
        EXPECT_FALSE(host.status_history.contains("Finished Receiving"));
        EXPECT_EQ(outcomes.size(), 1u);
    }
}

TEST_F(PtyLineLoss, HangUpWhileArmedFails)
{
    // With start(true), the controller is in the Armed phase after start_send, as asserted; the
    // hang-up must take it back to Idle with a failure within a second.
    start(true);
    set_program({"N1"});
    ASSERT_TRUE(ctx->controller().start_send());
    ASSERT_EQ(ctx->controller().phase(), TransferPhase::Armed);
    machine_hangs_up();
    ASSERT_TRUE(pump_until([&] { return ended(); }, 1000));
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(ctx->controller().phase(), TransferPhase::Idle);
}

} // namespace
