/*
 * Tests the Mazatrol send path: a file is written into the data folder, a send is started, and the
 * simulated control, following a TakeInPlan, asks for blocks until the fixture's run loop ends.
 * Each test then checks what the control took into memory, the program's answers as said() or the
 * transcript records them, the status line and its history, and the host's buttons and messages.
 * All share the ProtocolTest fixture, and start() is called again for each case so every case
 * begins from a fresh setup with the file type under test.
 */
#include "mazatrol/protocol_fixture.h"

#include "base/message_box.h"
#include "config/settings_store.h"

namespace mazp {
namespace {

// The status every finished send leaves; the overlong-block test also uses it to check where it
// may appear in the history.
const QString kFinishedSending = QStringLiteral("Mazatrol- Finished Sending");

// The control's blocks as the program answers each "p4" in file type 1.
QString type1_answers(const QList<QByteArray>& blocks)
{
    // For two blocks this yields "<200>p08" + shown(b1) + "<200>p08" + shown(b2): a pause, then
    // the answer prefix and the block, once per block and in file order.
    QString out;
    for (const QByteArray& b : blocks)
        out += "<200>p08" + shown(b);
    return out;
}

using ProtocolSendTest = ProtocolTest;

// Both cases must produce the same three blocks in memory; they differ only in what follows the
// third answer.
TEST_F(ProtocolSendTest, FileType1ThreeBlocksEndByTheFourthP4OrByTheClosingPa)
{
    struct Case {
        const char* name;
        // With -1 the control stops only when a "p4" gets no block, so the program says nothing
        // more and the ending is empty; with 3 the control closes with pA and gets the two closing
        // answers.
        int expected_blocks; // -1: the control asks until no block comes
        QString ending;
    };
    const Case cases[] = {
        {"fourth p4 finds no block", -1, ""},
        {"closing pA", 3, "<200>p08|<1100>p08|"},
    };
    const QList<QByteArray> blocks = {program_block("1000", 1), program_block("1001", 2), program_block("1002", 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        write_file("PART.MAZ", blocks[0] + blocks[1] + blocks[2]);
        MazakControl::TakeInPlan plan;
        plan.expected_blocks = c.expected_blocks;
        // Before the loop runs, the send is only armed: the status waits and the buttons stay
        // disabled until it ends.
        start_send("PART.MAZ", plan);
        EXPECT_EQ(status(), "Mazatrol- Waiting to Send");
        EXPECT_EQ(ctx().document.file_path(), "PART.MAZ");
        EXPECT_FALSE(app->host.buttons_enabled);
        ASSERT_TRUE(run_to_end());

        EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
        EXPECT_EQ(control->memory(), blocks[0] + blocks[1] + blocks[2]);
        // The expected transcript is the answers to "q" and the first "p", one answer per block,
        // then the case's ending.
        EXPECT_EQ(said(), ("<200>q08|<200>p08|" + type1_answers(blocks) + c.ending).toStdString());
        EXPECT_EQ(status(), kFinishedSending);
        EXPECT_TRUE(app->host.status_history.contains("Mazatrol- Sending Data"));
        EXPECT_TRUE(app->host.status_history.contains("Mazatrol- Sent 3 Blocks"));
        EXPECT_TRUE(app->host.buttons_enabled);
        EXPECT_FALSE(transfer().sending);
        EXPECT_FALSE(exchange().send_file.isOpen());

        // Once finished, the control's further messages go unanswered.
        const qsizetype written = app->port->wire_log().size();
        app->machine.write("pA\x04", 3);
        run_until([] { return false; });
        EXPECT_EQ(app->port->wire_log().size(), written);
    }
}

TEST_F(ProtocolSendTest, FileType2SendsTheStoredBlocksAloneAndCountsEach)
{
    start(2);
    // In file type 2 the stored blocks already carry "p08", so the program sends each as it stands
    // after a pause, with no prefix of its own.
    const QByteArray b1 = "p08" + program_block("1100", 1), b2 = "p08" + program_block("1200", 2);
    const QByteArray closing = t1_closing_block(program_block("1200", 2));
    write_file("T1.MAZ", b1 + b2 + closing);
    start_send("T1.MAZ");
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(control->memory(), b1 + b2 + closing);
    const QString expected = "<200>q08|<200>p08|<200>" + shown(b1) + "<200>" + shown(b2) + "<200>" + shown(closing) +
                             "<200>p08|<1100>p08|";
    EXPECT_EQ(said(), expected.toStdString());
    const QStringList& history = app->host.status_history;
    // The first count must appear after "Sending Data", so counting begins only once data flows;
    // the closing block brings the count to 3.
    ASSERT_TRUE(history.contains("Mazatrol- Sent 1 Blocks"));
    EXPECT_GT(history.indexOf("Mazatrol- Sent 1 Blocks"), history.indexOf("Mazatrol- Sending Data"));
    EXPECT_TRUE(history.contains("Mazatrol- Sent 3 Blocks"));
    EXPECT_EQ(status(), kFinishedSending);
}

TEST_F(ProtocolSendTest, QueryAfterLineNoiseIsStillAnswered)
{
    start(1);
    const QByteArray b1 = program_block("1000", 1);
    write_file("P.MAZ", b1);
    select_file("P.MAZ");
    begin_send(ctx());
    // Two bytes with neither "p" nor "q" reach the port before the control starts; the next check
    // proves they do not keep the first "q" from its answer.
    app->machine.write("x7", 2); // noise without "p" or "q", before the control's first message
    run_until([] { return false; });
    MazakControl::TakeInPlan plan;
    plan.expected_blocks = 1;
    ASSERT_TRUE(control->take_in(plan));
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_TRUE(transcript.startsWith("<200>q08|<200>p08|")) << transcript.toStdString();
}

TEST_F(ProtocolSendTest, SkipRequestsMoveThroughTheFile)
{
    // Two programs; each starts with a block that has "1" as its third character.
    const QByteArray head = program_block("3121", 0);
    const QByteArray p1 = program_block("1100", 1), p1a = program_block("1001", 2), p1b = program_block("1002", 3);
    const QByteArray p2 = program_block("1100", 4), p2a = program_block("1001", 5);
    const QByteArray t1a = "p08" + program_block("1100", 1), t1b = "p08" + program_block("1200", 2),
                     t1c = "p08" + program_block("1200", 3);
    const QByteArray t1_closing = t1_closing_block(program_block("1200", 3));
    struct Case {
        const char* name;
        int file_type;
        QByteArray file;
        QMap<int, QByteArray> requests; // before the block with this number
        QByteArray taken_in;
        QByteArray before; // the block sent last before the request
        QString answer;    // the program's answer to the request, with its pauses
    };
    // Request keys count blocks from 0: in the first case head is block 0 and p1 block 1, so the
    // pD comes after p1 and the send moves to p2, dropping p1a and p1b.
    const Case cases[] = {
        // pD after the first program's header: on to the second program.
        {"pD, file type 1", 1, head + p1 + p1a + p1b + p2 + p2a, {{2, "pD"}}, head + p1 + p2 + p2a, p1, "<200>p08|"},
        // pD at the last program: nothing further; the next p4 ends the send.
        {"pD without a further program", 1, head + p1 + p1a, {{2, "pD"}}, head + p1, p1, "<200>p08|"},
        // pD in file type 2 reads the next block ahead, answering "p0A" after two pauses.
        {"pD, file type 2", 2, t1a + t1b + t1c + t1_closing, {{1, "pD"}}, t1a + t1b + t1c + t1_closing, t1a,
         "<200><200>p0A|"},
        // p6 skips to the closing block.
        {"p6, file type 2", 2, t1a + t1b + t1c + t1_closing, {{1, "p6"}}, t1a + t1_closing, t1a, "<200>p08|"},
        {"p8", 1, head + p1, {{1, "p8"}}, head + p1, head, "<200>p08|"},
        {"p6 in file type 1 is any other message", 1, head + p1, {{1, "p6"}}, head + p1, head, "<200>p08|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the contains check below cannot match text left from an earlier
        // case.
        transcript.clear();
        start(c.file_type);
        write_file("M.MAZ", c.file);
        MazakControl::TakeInPlan plan;
        plan.requests_before_block = c.requests;
        start_send("M.MAZ", plan);
        ASSERT_TRUE(run_to_end());
        EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
        EXPECT_EQ(text_of(control->memory()), text_of(c.taken_in));
        EXPECT_TRUE(transcript.contains(shown(c.before) + c.answer)) << transcript.toStdString();
        EXPECT_EQ(status(), kFinishedSending);
    }
}

TEST_F(ProtocolSendTest, BlockCountingFollowsTheControlOfTheLastHeader)
{
    struct Case {
        const char* name;
        int control_index;
        QByteArray code;
        bool counted;
    };
    // Each case pairs a control index with a header code; counted says whether that block adds to
    // blocks_sent and shows "Sent 1 Blocks".
    const Case cases[] = {
        {"100 at the second character", 0, "1002", true},
        {"100 further on only", 0, "2100", false},
        {"M2: STX and 10", 3, "1020", true},
        {"M2: no 10 after STX", 3, "2100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        // Set after start() and before the send begins, so the send reads this control's rule.
        ctx().mazatrol.current_control_index = c.control_index;
        write_file("C.MAZ", program_block(c.code, 1));
        start_send("C.MAZ");
        ASSERT_TRUE(run_to_end());
        EXPECT_EQ(exchange().blocks_sent, c.counted ? 1 : 0);
        EXPECT_EQ(app->host.status_history.contains("Mazatrol- Sent 1 Blocks"), c.counted);
    }
}

// The send goes by its own copy of the settings: whatever the format's "Wait for
// Signal" says, the control drives at once, and the panel (and dnc.ini, saved
// afterwards) keep what the operator set.
TEST_F(ProtocolSendTest, ASendLeavesTheWaitForSignalSettingAsItWas)
{
    const QByteArray b1 = program_block("1000", 1);
    for (const bool wait_for_signal : {true, false}) {
        SCOPED_TRACE(wait_for_signal ? "ticked" : "unticked");
        start(1);
        // The panel value is set before the send so the test can show the send does not change it.
        ctx().panel.wait_for_signal = wait_for_signal;
        write_file("P.MAZ", b1);
        MazakControl::TakeInPlan plan;
        plan.expected_blocks = 1;
        start_send("P.MAZ", plan);
        EXPECT_EQ(status(), "Mazatrol- Waiting to Send");
        ASSERT_TRUE(run_to_end());
        EXPECT_EQ(control->memory(), b1);
        EXPECT_EQ(said(), ("<200>q08|<200>p08|" + type1_answers({b1}) + "<200>p08|<1100>p08|").toStdString());
        EXPECT_EQ(ctx().panel.wait_for_signal, wait_for_signal);

        // Saving after the send proves the ini file stores the operator's value, not one the send
        // may have used.
        save_machine_format(ctx(), QStringLiteral("Mazak"));
        const QByteArray stored = QByteArray("WaitForSignal=") + (wait_for_signal ? "1" : "0") + "\r\n";
        EXPECT_TRUE(app->read_ini().contains(stored)) << app->read_ini().toStdString();
    }
}

TEST_F(ProtocolSendTest, NoFileSelectedDoesNotStart)
{
    start(1);
    begin_send(ctx());
    ASSERT_EQ(app->host.messages.size(), 1);
    EXPECT_TRUE(app->host.messages.front().startsWith("No File Selected"));
    EXPECT_FALSE(transfer().sending);
    // Without a file the send never starts, yet cancel_requested stays set, so the control's
    // take_in that follows gets no answer and fails, and nothing reaches the wire.
    EXPECT_TRUE(transfer().cancel_requested) << "the port keeps discarding input";
    ASSERT_TRUE(control->take_in());
    run_to_end();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Failed);
    EXPECT_TRUE(app->port->wire_log().isEmpty());
}

TEST_F(ProtocolSendTest, ResetDuringAPauseStopsTheStep)
{
    // Reset pressed while the step pauses before its answer: no answer goes out and the
    // step reads nothing more from the file, which Reset has closed.
    struct Case {
        const char* name;
        int file_type;
        QByteArray request; // before the second block
        int pause;          // the pause (counted from 1) that Reset interrupts
    };
    const QByteArray b1 = program_block("3121", 1), b2 = program_block("1100", 2);
    // Counting pauses as in the transcripts above, 1 is before the "q" answer, 2 before the first
    // "p", 3 before the first block, 4 before the second block or the pD answer, and 5 and 6
    // before the two closing answers.
    const Case cases[] = {
        {"p4", 1, "", 3},
        {"pD, file type 1", 1, "pD", 4},
        {"between the closing answers", 1, "", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file_type);
        write_file("R.MAZ", b1 + b2);
        MazakControl::TakeInPlan plan;
        plan.expected_blocks = 2;
        if (!c.request.isEmpty())
            plan.requests_before_block = {{1, c.request}};
        int pauses = 0;
        // Starts at -1 so the ASSERT_GE below proves the chosen pause was reached and Reset
        // happened.
        qsizetype written_at_reset = -1;
        on_wait = [&](int) {
            if (++pauses == c.pause) {
                reset_transfer(ctx());
                written_at_reset = app->port->wire_log().size();
            }
        };
        start_send("R.MAZ", plan);
        run_to_end();
        ASSERT_GE(written_at_reset, 0);
        // Nothing may be written after Reset, not even the answer the interrupted pause was about
        // to send.
        EXPECT_EQ(app->port->wire_log().size(), written_at_reset);
        EXPECT_FALSE(exchange().send_file.isOpen());
        EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(" ").toStdString();
        EXPECT_TRUE(transfer().sending) << "stays set until the next start, so the port is not reopened";
        EXPECT_TRUE(app->host.buttons_enabled);
    }
}

TEST_F(ProtocolSendTest, AMessageArrivingDuringAPauseWaitsForTheStep)
{
    start(1);
    write_file("P.MAZ", program_block("1000", 1));
    select_file("P.MAZ");
    begin_send(ctx());
    bool injected = false;
    // The hook acts only on the first pause, the one before the answer to "q", so exactly one p8
    // is injected.
    on_wait = [&](int) {
        if (injected)
            return;
        injected = true;
        // A message comes in while the answer to "q" waits, and the hand-over timer fires.
        app->machine.write("p8\x04", 3);
        VirtualClock::settle_events();
        mazatrol_handover_timeout(ctx());
    };
    app->machine.write("q\x04", 2);
    run_until([] { return false; });
    // The p8 gets one answer, after the "q" answer, even though it arrived and the hand-over timer
    // fired during the pause.
    EXPECT_EQ(said(), "<200>q08|<200>p08|");
}

TEST_F(ProtocolSendTest, AnOverlongBlockInTheFileStopsTheSend)
{
    start(1);
    // The second block is longer than kMaxMazatrolMessage, so only the first block may reach the
    // control.
    write_file("BAD.MAZ", program_block("1000", 1) + QByteArray(kMaxMazatrolMessage + 10, 'A') + "\x04");
    start_send("BAD.MAZ");
    run_to_end();
    EXPECT_EQ(status(), "Mazatrol- Block Too Long");
    EXPECT_EQ(control->memory(), program_block("1000", 1));
    EXPECT_FALSE(transfer().sending);
    EXPECT_TRUE(app->host.buttons_enabled);
    // "Finished Sending" shows only for a moment at the start, from the line engine.
    const QStringList& history = app->host.status_history;
    // Any "Finished Sending" must come before the send's waiting status, so the failed send itself
    // never shows it.
    EXPECT_LT(history.lastIndexOf(kFinishedSending), history.indexOf("Mazatrol- Waiting to Send"));
}

TEST_F(ProtocolSendTest, ANewSendStartsAfresh)
{
    start(1);
    const QByteArray b1 = program_block("1000", 1);
    write_file("A.MAZ", b1);
    start_send("A.MAZ");
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(control->memory(), b1);
    const QByteArray b2 = program_block("1000", 9);
    write_file("B.MAZ", b2);
    transcript.clear();
    start_send("B.MAZ");
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(control->memory(), b2);
    // The second transcript opens again with the "q" and "p" answers, and blocks_sent counts only
    // B.MAZ's one block, so nothing carries over from the first send.
    EXPECT_TRUE(transcript.startsWith("<200>q08|<200>p08|<200>p08")) << transcript.toStdString();
    EXPECT_EQ(exchange().blocks_sent, 1);
}

} // namespace
} // namespace mazp
