/*
 * Tests a simulated Mazak control over a virtual serial link, with the test playing the PC on end
 * A and the control on end B. A virtual clock collects the control's scheduled actions and runs
 * them one at a time in time order, so pauses and answer timeouts pass only when a helper moves it
 * on. control_says, pc_says, exchange and settle drive the dialogue, one EOT-terminated message
 * and one answer at a time. The cases cover punch, take-in, T1 variants, skip requests, PC faults,
 * and a run on real Qt timers.
 */
#include "transfer/virtual_serial_port.h"
#include "sim/mazak_control.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr char STX = '\x02';
constexpr char EOT = '\x04';

// Virtual time: the control's pauses and answer timeouts run when the test lets the
// clock move on, so nothing sleeps.
struct VirtualClock {
    // Virtual time in milliseconds; it jumps to each action's due time when that action runs.
    qint64 now = 0;
    // The multimap keeps actions due at the same time in the order they were scheduled.
    std::multimap<qint64, std::function<void()>> due;

    MazakControl::Scheduler scheduler()
    {
        // The scheduler captures this, so the clock must outlive the control; control is declared
        // after clock and is therefore destroyed first.
        return [this](int ms, std::function<void()> action) { due.emplace(now + ms, std::move(action)); };
    }
    bool run_next()
    {
        if (due.empty())
            return false;
        auto it = due.begin();
        now = it->first;
        // The action is moved out and erased before it runs, so anything it schedules goes into
        // the map without it and it never runs twice.
        std::function<void()> action = std::move(it->second);
        due.erase(it);
        action();
        return true;
    }
};

// A program block as stored in a file: STX, a code, data, EOT; 133 bytes.
QByteArray program_block(const QByteArray& code, char fill)
{
    // The fill byte makes each block's content distinct, so a stored or sent block that is wrong
    // or out of order fails the comparison.
    QByteArray b(133, fill);
    b[0] = STX;
    b.replace(1, 4, code);
    b[132] = EOT;
    return b;
}

// The closing block a PC stores after a T1 receive.
QByteArray t1_closing_block(const QByteArray& last)
{
    // From a 133-byte last block this gives 5 + 1 + 1 + 131 = 138 bytes.
    return QByteArray("p8A10") + STX + '\0' + last.mid(2);
}

QByteArray without_eot(const QByteArray& b)
{
    // control_says splits messages at EOT and drops it, so stored blocks are compared without
    // their last byte.
    return b.endsWith(EOT) ? b.chopped(1) : b;
}

// The test plays the PC on end A; the control listens on end B.
class MazakControlTest : public ::testing::Test {
protected:
    void start(bool t1)
    {
        pc.open();
        // Clearing the clock keeps actions left by an earlier control, in looped cases, from
        // firing on the new one.
        clock.due.clear();
        MazakControl::Options options;
        options.t1 = t1;
        control = std::make_unique<MazakControl>(link.b(), options, clock.scheduler());
    }

    // The control's next message without its EOT; virtual time runs on while nothing
    // has arrived. Nothing when the control has no more to say.
    std::optional<QByteArray> control_says()
    {
        // The round limit keeps a stuck control from hanging the test. Bytes after the first EOT
        // stay in pc_rx for the next call.
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
            pc_rx += pc.read_all();
            const qsizetype eot = pc_rx.indexOf(EOT);
            if (eot >= 0) {
                const QByteArray message = pc_rx.left(eot);
                pc_rx.remove(0, eot + 1);
                return message;
            }
            // With no action due and the control idle, no message can still come.
            if (!clock.run_next() && !control->busy())
                return std::nullopt;
        }
        return std::nullopt;
    }

    void pc_says(const QByteArray& bytes)
    {
        pc.write(bytes.constData(), bytes.size());
        // Pumping events right away lets the control see the bytes before the test expects its
        // next message.
        QCoreApplication::processEvents();
    }

    // Expects `request` from the control and answers it.
    void exchange(const QByteArray& request, const QByteArray& answer)
    {
        const std::optional<QByteArray> got = control_says();
        ASSERT_TRUE(got.has_value()) << "waiting for " << request.toStdString() << "; " << control->failure().toStdString();
        EXPECT_EQ(*got, request);
        pc_says(answer);
    }

    // Lets the control run until it is done.
    void settle()
    {
        // Each round runs at most one clock action, so timeouts fire in order until the control is
        // idle.
        for (int i = 0; i < 200 && control->busy(); ++i) {
            QCoreApplication::processEvents();
            pc_rx += pc.read_all();
            if (!clock.run_next())
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        pc_rx += pc.read_all();
    }

    VirtualLink link;
    VirtualSerialPort& pc = link.a();
    VirtualClock clock;
    std::unique_ptr<MazakControl> control;
    QByteArray pc_rx;
};

TEST_F(MazakControlTest, PunchSendsEveryStoredBlockAndClosesWithPa)
{
    start(false);
    const QByteArray b1 = program_block("3121", '1'), b2 = program_block("1100", '2'), b3 = program_block("1200", '3');
    // The trailing text has no EOT and is not sent, so only three blocks are counted.
    control->set_memory(b1 + b2 + b3 + "tail without EOT");
    ASSERT_TRUE(control->punch());
    exchange("q", "q08\x04");
    exchange("pA", "p08\x04");
    exchange(without_eot(b1), "p08\x04");
    exchange(without_eot(b2), "p08\x04");
    exchange(without_eot(b3), "p08\x04");
    exchange("pA", "p08\x04");
    // One acknowledgement of the closing pA is not enough; the second comes next.
    EXPECT_TRUE(control->busy()) << "the closing pA wants two acknowledgements";
    pc_says("p08\x04");
    settle();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(control->blocks_done(), 3);
    EXPECT_TRUE(pc_rx.isEmpty());
    // Once finished the control no longer listens.
    pc_says("p08\x04");
    settle();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished);
}

TEST_F(MazakControlTest, T1PunchDropsThePrefixAndEndsWithP2)
{
    start(true);
    const QByteArray b1 = program_block("1100", '1'), b2 = program_block("1200", '2');
    // In T1 memory each block carries the PC's "p08" prefix, and a closing block follows. The
    // control sends the blocks bare and replaces the closing block with a "p2" request, which the
    // PC answers with "p0A".
    control->set_memory("p08" + b1 + "p08" + b2 + t1_closing_block(b2));
    ASSERT_TRUE(control->punch());
    exchange("q", "q08\x04");
    exchange("pA", "p08\x04");
    exchange(without_eot(b1), "p08\x04");
    exchange(without_eot(b2), "p08\x04");
    exchange("p2", "p0A\x04");
    exchange("pA", "p08\x04");
    pc_says("p08\x04");
    settle();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(control->blocks_done(), 2);
}

TEST_F(MazakControlTest, TakeInStoresBlocksWithoutThePcPrefix)
{
    start(false);
    const QByteArray b1 = program_block("3121", '1'), b2 = program_block("1100", '2');
    control->set_memory("old program");
    MazakControl::TakeInPlan plan;
    plan.expected_blocks = 2;
    ASSERT_TRUE(control->take_in(plan));
    exchange("q", "q0");
    // The answer is split across two writes; the control must join them before acting.
    pc_says("8\x04"); // an answer may come in pieces
    exchange("pA", "p08\x04");
    // The prefix and the block arrive separately, in two writes, and are joined.
    exchange("p4", "p08");
    pc_says(b1);
    exchange("p4", "p08" + b2);
    exchange("pA", "p08\x04");
    pc_says("p08\x04");
    settle();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    // The old memory is replaced, and each block is stored without its "p08" prefix.
    EXPECT_EQ(control->memory(), b1 + b2);
    EXPECT_EQ(control->blocks_done(), 2);
}

TEST_F(MazakControlTest, TakeInEndsWhenThePcRunsOutOfBlocks)
{
    start(false);
    const QByteArray b1 = program_block("3121", '1');
    ASSERT_TRUE(control->take_in());
    exchange("q", "q08\x04");
    exchange("pA", "p08\x04");
    exchange("p4", "p08" + b1);
    const std::optional<QByteArray> ask = control_says();
    ASSERT_TRUE(ask.has_value());
    EXPECT_EQ(*ask, "p4");
    // With no expected block count and no reply to p4, the control's answer timeout runs on the
    // virtual clock. The transfer ends as Finished, not Failed, and no closing pA is sent.
    settle(); // the PC says nothing more
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(control->memory(), b1);
    EXPECT_TRUE(pc_rx.isEmpty()) << "no closing pA after a silent PC";
}

TEST_F(MazakControlTest, T1TakeInKeepsThePrefixAndStopsAtTheClosingBlock)
{
    start(true);
    const QByteArray b1 = "p08" + program_block("1100", '1');
    const QByteArray closing = t1_closing_block(program_block("1100", '1'));
    ASSERT_TRUE(control->take_in());
    exchange("q", "q08\x04");
    exchange("pA", "p08\x04");
    exchange("p4", b1);
    exchange("p4", closing);
    exchange("pA", "p08\x04");
    pc_says("p08\x04");
    settle();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    // Unlike the plain take-in, T1 stores the prefixes and the closing block, and asks for nothing
    // after the closing block.
    EXPECT_EQ(control->memory(), b1 + closing);
}

TEST_F(MazakControlTest, SkipRequestsWaitForTheirFileTypesAnswer)
{
    for (bool t1 : {false, true}) {
        SCOPED_TRACE(t1 ? "T1" : "Mazatrol");
        pc_rx.clear();
        start(t1);
        const QByteArray b1 = program_block("1100", '1'), b2 = program_block("1100", '2');
        MazakControl::TakeInPlan plan;
        plan.expected_blocks = 2;
        // Before block 1 (the second) the control asks "pD", and it only goes on after the answer
        // for its file type: "p0A" for T1, "p08" otherwise.
        plan.requests_before_block = {{1, "pD"}};
        ASSERT_TRUE(control->take_in(plan));
        exchange("q", "q08\x04");
        exchange("pA", "p08\x04");
        exchange("p4", "p08" + b1);
        exchange("pD", t1 ? "p0A\x04" : "p08\x04");
        exchange("p4", "p08" + b2);
        exchange("pA", "p08\x04");
        pc_says("p08\x04");
        settle();
        EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    }
}

TEST_F(MazakControlTest, ProtocolFaultsOfThePcFailTheTransfer)
{
    struct Case {
        const char* name;
        bool punch;
        QList<QByteArray> answers; // to the control's messages, in turn; "" for none
        const char* failure_has;
    };
    const QByteArray block = program_block("1100", '1');
    // Each case expects a piece of the failure text.
    const Case cases[] = {
        {"wrong answer to q", true, {"p08\x04"}, "expected \"q08\""},
        {"short answer to p4", false, {"q08\x04", "p08\x04", "p08\x04"}, "expected a program block"},
        {"block without the p08 prefix", false, {"q08\x04", "p08\x04", block}, "must be \"p08\""},
        {"silent PC during a punch", true, {"q08\x04", ""}, "no answer to \"pA\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc_rx.clear();
        start(false);
        control->set_memory(block);
        ASSERT_TRUE(c.punch ? control->punch() : control->take_in());
        // Each answer follows one control message; an empty one leaves the message unanswered so
        // that settle runs the clock into the timeout.
        for (const QByteArray& answer : c.answers) {
            ASSERT_TRUE(control_says().has_value());
            if (!answer.isEmpty())
                pc_says(answer);
        }
        settle();
        EXPECT_EQ(control->phase(), MazakControl::Phase::Failed);
        EXPECT_TRUE(control->failure().contains(QString::fromLatin1(c.failure_has))) << control->failure().toStdString();
    }
}

TEST_F(MazakControlTest, PcSpeakingOutOfTurnFails)
{
    start(false);
    control->set_memory(program_block("1100", '1'));
    ASSERT_TRUE(control->punch());
    // The control fails at once, inside pc_says's event pumping.
    pc_says("p08\x04"); // before the control has asked anything
    EXPECT_EQ(control->phase(), MazakControl::Phase::Failed);
    EXPECT_TRUE(control->failure().contains("out of turn"));
    // A failed control can start again, but not twice at once.
    ASSERT_TRUE(control->punch());
    EXPECT_FALSE(control->punch());
    EXPECT_FALSE(control->take_in());
}

TEST(MazakControlRealTimers, RunsOnQtTimersByDefault)
{
    VirtualLink link;
    VirtualSerialPort& pc = link.a();
    pc.open();
    MazakControl::Options options;
    // With no scheduler given, the control uses real timers; the 1 ms pause keeps the test short.
    options.message_pause_ms = 1;
    MazakControl control(link.b(), options);
    QByteArray seen;
    // Acting as the PC, the handler answers "q" with "q08" and every other message with "p08",
    // adding one more "p08" once the second pA (the closing one) has arrived.
    QObject::connect(&pc, &SerialPort::rx_chars, [&](qsizetype) {
        const QByteArray bytes = pc.read_all();
        seen += bytes;
        // Acknowledge every message as a PC would (two for the closing pA).
        for (char c : bytes)
            if (c == EOT) {
                const QByteArray answer = seen.endsWith("q\x04") ? "q08\x04" : "p08\x04";
                pc.write(answer.constData(), answer.size());
                if (seen.count("pA\x04") == 2)
                    pc.write("p08\x04", 4);
            }
    });
    control.set_memory(program_block("1100", '1'));
    ASSERT_TRUE(control.punch());
    QDeadlineTimer deadline(5000);
    while (control.busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(control.phase(), MazakControl::Phase::Finished) << control.failure().toStdString();
    EXPECT_EQ(control.blocks_done(), 1);
}

} // namespace
