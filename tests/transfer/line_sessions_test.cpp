/*
 * Checks that transfers on several simulated lines in one process run independently of each other.
 * Each Line builds a TestApp with its own MachineSimulator on a virtual cable, records the
 * controller's finished outcome and every flow-light change, and opens the port before a test
 * starts a send or receive. Tests pump the event loop until a condition holds. They then compare
 * the bytes the simulated machine received, or the document lines a receive produced, with the
 * program's wire form. Parameterised suites vary the line count, a shared versus per-line pacing
 * clock, the upset that hits one line, and the handshake.
 */
#include "support/test_context.h"
#include "app/transfer_controller.h"
#include "sim/machine_simulator.h"
#include "transfer/line_session.h"
#include "transfer/wire_clock.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One line: an application on its own virtual cable, with its own simulated control.
struct Line {
    // `clock`: the pacing clock shared with other lines; none, the line's own.
    Line(int baud, Handshake handshake = Handshake::Software, std::shared_ptr<WireClock> clock = nullptr) : app(baud)
    {
        AppContext& c = *app.ctx;
        // When a clock is given, it replaces the session's own before the port is opened at the
        // end of this constructor.
        if (clock)
            c.link.session().use_wire_clock(std::move(clock));
        c.copy.handshake = handshake;
        c.panel.handshake_cts = handshake == Handshake::Hardware;
        c.panel.wait_for_signal = false;
        c.copy.baud = baud;
        c.copy.data_bits = 8;
        c.copy.parity = u'N';
        c.copy.stop_bits = 1;
        app.machine.open();
        MachineConfig m;
        m.baud = baud;
        m.hardware = handshake == Handshake::Hardware;
        // The simulator gets the same baud and hardware flag as the program's copy settings, so
        // both ends of the cable agree.
        machine = std::make_unique<MachineSimulator>(app.machine, m);
        // The lambdas capture this, so a Line must stay at its address; make_lines keeps each one
        // behind a unique_ptr for that reason.
        QObject::connect(&controller(), &TransferController::finished, &controller(),
                         [this](const TransferOutcome& o) { outcome = o; });
        QObject::connect(&controller(), &TransferController::flow_changed, &controller(),
                         [this](bool on) { flow.push_back(on); });
        // The port is opened here, so a test only has to load a program and start a transfer.
        EXPECT_TRUE(c.link.open_port_and_start_request());
    }

    TransferController& controller() { return app.ctx->controller(); }
    void set_program(const QList<QByteArray>& lines)
    {
        // Clearing first makes set_program replace the whole document rather than add to it.
        app.ctx->document.clear();
        for (const QByteArray& l : lines)
            app.ctx->document.append_line(QString::fromLatin1(l));
    }

    TestApp app;
    std::unique_ptr<MachineSimulator> machine;
    std::optional<TransferOutcome> outcome;
    std::vector<bool> flow; // the flow light as the controller drew it
};

// The tag puts a distinct X value on every line, so bytes crossing between lines would show;
// program_of(2, 7) gives "N0 G01 X7 Y-0" and "N10 G01 X7 Y-1".
QList<QByteArray> program_of(int lines, int tag)
{
    QList<QByteArray> out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("N%1 G01 X%2 Y-%3").arg(i * 10).arg(tag).arg(i).toLatin1();
    return out;
}

// Each line is followed by CR LF, so {"%"} becomes the three bytes "%\r\n".
QByteArray wire_of(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

bool pump_until(TestApp& app, const std::function<bool()>& done, int timeout_ms = 10000)
{
    return app.pump_until(done, timeout_ms);
}

// An empty set counts as finished.
bool all_finished(const std::vector<std::unique_ptr<Line>>& lines)
{
    for (const auto& l : lines)
        if (!l->outcome)
            return false;
    return true;
}

// Lines on one pacing clock, as the lines of one process share it, or each on its own.
enum class Clocks { OwnEach, Shared };

std::vector<std::unique_ptr<Line>> make_lines(int count, int baud, Clocks clocks = Clocks::OwnEach)
{
    // A single clock object is handed to every line when shared; nullptr leaves each line its own.
    const auto shared = clocks == Clocks::Shared ? std::make_shared<WireClock>() : nullptr;
    std::vector<std::unique_ptr<Line>> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(std::make_unique<Line>(baud, Handshake::Software, shared));
    return lines;
}

std::string clocks_name(Clocks clocks)
{
    return clocks == Clocks::Shared ? "SharedClock" : "OwnClocks";
}

TEST(LineSessionTest, StartingASendReturnsWhileTheProgramGoesOut)
{
    Line line(9600);
    const QList<QByteArray> program = program_of(20, 1);
    line.set_program(program);
    ASSERT_TRUE(line.controller().start_send());
    EXPECT_EQ(line.controller().phase(), TransferPhase::Sending);
    // Right after start_send returns, the machine has less than the whole program, which shows the
    // call does not block until the send is done.
    EXPECT_LT(line.machine->received().size(), wire_of(program).size());
    ASSERT_TRUE(pump_until(line.app, [&] { return line.outcome.has_value(); }));
    EXPECT_EQ(line.outcome->kind, TransferOutcome::Kind::Finished);
    // The outcome can arrive before the simulator has every byte, so a second wait follows before
    // the bytes are compared.
    ASSERT_TRUE(pump_until(line.app, [&] { return line.machine->received().size() >= wire_of(program).size(); }));
    EXPECT_EQ(line.machine->received(), wire_of(program));
}

// Every other line sends, the rest receive; each line's bytes are its own.
class ManyLinesTest : public ::testing::TestWithParam<std::tuple<int, Clocks>> {};

TEST_P(ManyLinesTest, SendAndReceiveAtOnceWithExactBytes)
{
    const int count = std::get<0>(GetParam());
    auto lines = make_lines(count, 19200, std::get<1>(GetParam()));
    std::vector<QList<QByteArray>> programs;
    for (int i = 0; i < count; ++i) {
        Line& l = *lines[i];
        // Twelve lines: "%", an O number unique to the line, eight numbered moves, "M30" and "%".
        programs.push_back(QList<QByteArray>{"%", "O" + QByteArray::number(1000 + i)} + program_of(8, i)
                           + QList<QByteArray>{"M30", "%"});
        // Even lines send and odd lines receive, so the two-line case has one of each.
        if (i % 2 == 0) {
            l.set_program(programs.back());
            ASSERT_TRUE(l.controller().start_send());
        } else {
            ASSERT_TRUE(l.controller().start_receive());
            // Receive is started before the machine punches, so the program is already listening
            // when the first byte comes.
            l.machine->punch_lines(programs.back(), PunchOptions{});
        }
    }
    // The wait runs through the first line's app, yet it checks the outcome of every line.
    ASSERT_TRUE(pump_until(lines[0]->app, [&] { return all_finished(lines); }));
    for (int i = 0; i < count; ++i) {
        Line& l = *lines[i];
        EXPECT_EQ(l.outcome->kind, TransferOutcome::Kind::Finished) << "line " << i;
        if (i % 2 == 0) {
            ASSERT_TRUE(pump_until(l.app, [&] { return l.machine->received().size() >= wire_of(programs[i]).size(); }));
            EXPECT_EQ(l.machine->received(), wire_of(programs[i])) << "line " << i;
        } else {
            QStringList expected;
            for (const QByteArray& b : programs[i])
                expected << QString::fromLatin1(b);
            QStringList got;
            // Document lines are numbered from 1 up to line_count().
            for (int n = 1; n <= l.app.ctx->document.line_count(); ++n)
                got << l.app.ctx->document.line_text(n);
            EXPECT_EQ(got, expected) << "line " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ManyLinesTest,
                         ::testing::Values(std::tuple{2, Clocks::OwnEach}, std::tuple{16, Clocks::OwnEach},
                                           std::tuple{16, Clocks::Shared}),
                         [](const auto& info) {
                             // Gives names such as "16SharedClock".
                             return std::to_string(std::get<0>(info.param)) + clocks_name(std::get<1>(info.param));
                         });

// What happens to one line (held, unplugged, reset) leaves the others sending.
enum class Upset { HeldByXoff, PortVanishes, Reset };

class OneLineUpsetTest : public ::testing::TestWithParam<std::tuple<Upset, Clocks>> {};

TEST_P(OneLineUpsetTest, OthersFinishTheirPrograms)
{
    const Upset upset_kind = std::get<0>(GetParam());
    auto lines = make_lines(3, 9600, std::get<1>(GetParam()));
    const QList<QByteArray> program = program_of(12, 7);
    for (auto& l : lines) {
        l->set_program(program);
        ASSERT_TRUE(l->controller().start_send());
    }
    Line& upset = *lines[1];
    switch (upset_kind) {
    // The machine sends XOFF (0x13) right after the start, before the line has had a chance to
    // finish.
    case Upset::HeldByXoff: upset.app.machine.write("\x13", 1); break;
    case Upset::PortVanishes:
        // Waiting for the first bytes makes the cut land in the middle of a send.
        ASSERT_TRUE(pump_until(upset.app, [&] { return !upset.machine->received().isEmpty(); }));
        upset.app.link.cut(QStringLiteral("device unplugged"));
        break;
    case Upset::Reset:
        // The same wait applies here, so reset interrupts a send already under way.
        ASSERT_TRUE(pump_until(upset.app, [&] { return !upset.machine->received().isEmpty(); }));
        upset.controller().reset();
        break;
    }
    ASSERT_TRUE(pump_until(lines[0]->app, [&] { return lines[0]->outcome && lines[2]->outcome; }));
    for (int i : {0, 2}) {
        EXPECT_EQ(lines[i]->outcome->kind, TransferOutcome::Kind::Finished);
        ASSERT_TRUE(pump_until(lines[i]->app, [&] { return lines[i]->machine->received().size() >= wire_of(program).size(); }));
        EXPECT_EQ(lines[i]->machine->received(), wire_of(program));
    }
    switch (upset_kind) {
    case Upset::HeldByXoff:
        // Still held while the others ended; its XON lets it finish whole.
        EXPECT_FALSE(upset.outcome.has_value());
        EXPECT_EQ(upset.controller().phase(), TransferPhase::Held);
        // XON (0x11) releases the held line.
        upset.app.machine.write("\x11", 1);
        ASSERT_TRUE(pump_until(upset.app, [&] { return upset.outcome.has_value(); }));
        EXPECT_EQ(upset.outcome->kind, TransferOutcome::Kind::Finished);
        ASSERT_TRUE(pump_until(upset.app, [&] { return upset.machine->received().size() >= wire_of(program).size(); }));
        EXPECT_EQ(upset.machine->received(), wire_of(program));
        break;
    case Upset::PortVanishes:
        ASSERT_TRUE(upset.outcome.has_value());
        EXPECT_EQ(upset.outcome->kind, TransferOutcome::Kind::Failed);
        break;
    case Upset::Reset:
        ASSERT_TRUE(upset.outcome.has_value());
        EXPECT_EQ(upset.outcome->kind, TransferOutcome::Kind::Cancelled);
        // Reset stopped it short of the whole program.
        EXPECT_LT(upset.machine->received().size(), wire_of(program).size());
        break;
    }
    // Each of the three upsets leaves the controller Idle at the end.
    EXPECT_EQ(upset.controller().phase(), TransferPhase::Idle);
}

// Three upsets times two clock modes give six instances.
INSTANTIATE_TEST_SUITE_P(Upsets, OneLineUpsetTest,
                         ::testing::Combine(::testing::Values(Upset::HeldByXoff, Upset::PortVanishes, Upset::Reset),
                                            ::testing::Values(Clocks::OwnEach, Clocks::Shared)));

// The flow light follows the machine through a send and shows idle at its end and
// once the line is gone.
class FlowLightTest : public ::testing::TestWithParam<Handshake> {};

TEST_P(FlowLightTest, FollowsTheLineThenShowsIdle)
{
    Line line(9600, GetParam());
    const bool hardware = GetParam() == Handshake::Hardware;
    line.set_program(program_of(30, 3));
    ASSERT_TRUE(line.controller().start_send());
    // hold(false) stops the send, by dropping RTS or sending XOFF; hold(true) releases it.
    auto hold = [&](bool on) {
        if (hardware)
            line.app.machine.set_rts(on);
        else
            line.app.machine.write(on ? "\x11" : "\x13", 1);
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        // The threshold grows per cycle, more than 40 bytes then more than 80, so each stop comes
        // after fresh progress.
        ASSERT_TRUE(pump_until(line.app, [&] { return line.machine->received().size() > 40 * (cycle + 1); }));
        hold(false);
        ASSERT_TRUE(pump_until(line.app, [&] { return line.controller().phase() == TransferPhase::Held; }));
        EXPECT_FALSE(line.flow.back()) << "cycle " << cycle;
        // The host's indicator must agree with the flow signal the controller emitted.
        EXPECT_FALSE(line.app.host.flow_indicator);
        hold(true);
        ASSERT_TRUE(pump_until(line.app, [&] { return line.controller().phase() == TransferPhase::Sending; }));
        EXPECT_TRUE(line.flow.back()) << "cycle " << cycle;
        EXPECT_TRUE(line.app.host.flow_indicator);
    }
    ASSERT_TRUE(pump_until(line.app, [&] { return line.outcome.has_value(); }));
    EXPECT_EQ(line.outcome->kind, TransferOutcome::Kind::Finished);
    // At the end of the send, the flow light shows idle.
    EXPECT_FALSE(line.flow.back());
    EXPECT_FALSE(line.app.host.flow_indicator);

    // A second send, and the line goes away under it.
    line.outcome.reset();
    ASSERT_TRUE(line.controller().start_send());
    // The lit indicator shows the second send is flowing before the cable is cut.
    ASSERT_TRUE(pump_until(line.app, [&] { return line.app.host.flow_indicator; }));
    line.app.link.cut(QStringLiteral("cable pulled"));
    ASSERT_TRUE(pump_until(line.app, [&] { return line.outcome.has_value(); }));
    EXPECT_EQ(line.outcome->kind, TransferOutcome::Kind::Failed);
    // After the cut, the send fails and the flow light shows idle.
    EXPECT_FALSE(line.flow.back());
    EXPECT_FALSE(line.app.host.flow_indicator);
}

INSTANTIATE_TEST_SUITE_P(Handshakes, FlowLightTest, ::testing::Values(Handshake::Software, Handshake::Hardware));

} // namespace
