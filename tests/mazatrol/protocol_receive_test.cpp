#include "mazatrol/protocol_fixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <utility>

namespace mazp {
namespace {

const QString kFinishedReceiving = QStringLiteral("Mazatrol- Finished Receiving");

using ProtocolReceiveTest = ProtocolTest;

TEST_F(ProtocolReceiveTest, FileType1StoresBlocksFromTheirStx)
{
    start(1);
    const QByteArray b1 = program_block("1000", 1);
    // 133 characters with its EOT: two stray characters, then a block of 131.
    const QByteArray stray = "zz" + program_block("1001", 2, 131);
    // Exactly 100 characters with its EOT: a short message, answered but not stored.
    const QByteArray hundred = program_block("1003", 3, 100);
    // "%" and DC4 are data inside a block, not end marks.
    QByteArray marks = program_block("1002", 4);
    marks.replace(20, 4, "%\x14%%");
    start_receive("GOT.MAZ", b1 + stray + hundred + marks);
    EXPECT_EQ(status(), "Mazatrol- Waiting to Receive");
    EXPECT_FALSE(app->host.buttons_enabled);
    ASSERT_TRUE(run_to_end());

    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    ASSERT_EQ(stray.size(), 133);
    EXPECT_EQ(text_of(read_file("GOT.MAZ")), text_of(b1 + stray.mid(2) + marks));
    EXPECT_EQ(said(), "<200>q08|<200>p08|<200>p08|<200>p08|<200>p08|<200>p08|<200>p08|<1100>p08|");
    EXPECT_EQ(status(), kFinishedReceiving);
    EXPECT_TRUE(app->host.status_history.contains("Mazatrol- Receiving Data"));
    EXPECT_TRUE(app->host.status_history.contains("Mazatrol- Received 3 Blocks"));
    EXPECT_EQ(ctx().document.file_path(), app->data_path("GOT.MAZ"));
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_FALSE(exchange().receive_file.is_open());
    EXPECT_FALSE(ctx().document.modified());

    // Afterwards the control's messages are discarded unanswered.
    const qsizetype written = app->port->wire_log().size();
    app->machine.write("q\x04", 2);
    run_until([] { return false; });
    EXPECT_EQ(app->port->wire_log().size(), written);
}

TEST_F(ProtocolReceiveTest, FileType2PrefixesBlocksAndStoresTheClosingBlockAtP2)
{
    start(2);
    const QByteArray b1 = program_block("1100", 1), b2 = program_block("1200", 2);
    const QByteArray file = "p08" + b1 + "p08" + b2 + t1_closing_block(b2);
    start_receive("T1.MAZ", file);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(text_of(read_file("T1.MAZ")), text_of(file));
    EXPECT_EQ(said(), "<200>q08|<200>p08|<200>p08|<200>p08|<200>p0A|<200>p08|<1100>p08|");
    EXPECT_TRUE(app->host.status_history.contains("Mazatrol- Received 2 Blocks"));
    EXPECT_EQ(status(), kFinishedReceiving);
}

// The chosen file is written only when the control closes the exchange. A Reset before
// leaves it as it was (an old program of that name, or no file at all); the blocks that
// came in are kept beside it as "NAME.partial", and no temporary file is left.
TEST_F(ProtocolReceiveTest, ResetKeepsWhatCameInAsPartialAndLeavesTheChosenFile)
{
    struct Case {
        const char* name;
        int after_blocks; // -1: before the control has said anything
        bool old_file;    // a program of that name was there before
        bool kept;
    };
    const Case cases[] = {
        {"right after choosing the file", -1, false, false},
        {"after the opening pA", 0, false, false},
        {"after two blocks", 2, false, true},
        {"right after choosing an existing file", -1, true, false},
        {"after two blocks into an existing file", 2, true, true},
    };
    const QByteArray old_program = "OLD PROGRAM, NOT TO BE LOST";
    const QByteArray b1 = program_block("1000", 1), b2 = program_block("1001", 2), b3 = program_block("1002", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        if (c.old_file)
            write_file("PART.MAZ", old_program);
        start_receive("PART.MAZ", b1 + b2 + b3, c.after_blocks >= 0);
        if (c.after_blocks >= 0)
            ASSERT_TRUE(run_until(
                [&] { return exchange().pa_count == 1 && exchange().blocks_received == c.after_blocks; }));
        EXPECT_EQ(file_exists("PART.MAZ"), c.old_file) << "nothing written under the name before the end";
        reset_transfer(ctx());
        EXPECT_EQ(file_exists("PART.MAZ"), c.old_file);
        if (c.old_file)
            EXPECT_EQ(read_file("PART.MAZ"), old_program);
        EXPECT_EQ(file_exists("PART.MAZ.partial"), c.kept);
        if (c.kept) {
            EXPECT_EQ(read_file("PART.MAZ.partial"), b1 + b2);
            EXPECT_EQ(exchange().kept_partial, app->data_path("PART.MAZ.partial"));
            EXPECT_TRUE(app->host.status_history.contains("Mazatrol- Partial Program Kept in " + app->data_path("PART.MAZ.partial")));
        } else {
            EXPECT_TRUE(exchange().kept_partial.isEmpty());
        }
        EXPECT_TRUE(app->host.buttons_enabled);
        // The rest of the control's punch goes unanswered.
        const qsizetype written = app->port->wire_log().size();
        run_to_end();
        EXPECT_EQ(app->port->wire_log().size(), written);
        EXPECT_EQ(file_exists("PART.MAZ"), c.old_file);
        // Only the files named above are there: no temporary file is left.
        QStringList expected;
        if (c.old_file)
            expected << "PART.MAZ";
        if (c.kept)
            expected << "PART.MAZ.partial";
        EXPECT_EQ(QDir(ctx().data_folder).entryList({"*PART*"}, QDir::Files | QDir::Hidden, QDir::Name), expected);
    }
}

// A finished receive replaces an old file of the chosen name in one step.
TEST_F(ProtocolReceiveTest, AFinishedReceiveReplacesAnOldFile)
{
    start(1);
    write_file("GOT.MAZ", "OLD PROGRAM");
    const QByteArray b1 = program_block("1000", 1);
    start_receive("GOT.MAZ", b1);
    ASSERT_TRUE(run_until([&] { return exchange().blocks_received == 1; }));
    EXPECT_EQ(read_file("GOT.MAZ"), "OLD PROGRAM") << "the old file stays while the blocks come";
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(status(), kFinishedReceiving);
    EXPECT_EQ(read_file("GOT.MAZ"), b1);
    EXPECT_FALSE(file_exists("GOT.MAZ.partial"));
    EXPECT_EQ(QDir(ctx().data_folder).entryList({"*GOT*"}, QDir::Files | QDir::Hidden), QStringList{"GOT.MAZ"});
}

TEST_F(ProtocolReceiveTest, ResetDuringTheP2PauseWritesNoClosingBlock)
{
    start(2);
    const QByteArray b1 = program_block("1100", 1);
    int pauses = 0;
    on_wait = [&](int) {
        if (++pauses == 4) // q, pA, the block, then "p2"
            reset_transfer(ctx());
    };
    start_receive("T1.MAZ", "p08" + b1 + t1_closing_block(b1));
    run_to_end();
    EXPECT_FALSE(file_exists("T1.MAZ"));
    EXPECT_EQ(read_file("T1.MAZ.partial"), "p08" + b1);
    EXPECT_FALSE(transcript.contains("p0A"));
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(" ").toStdString();
}

// A receive starts afresh: the closing block at its "p2" never repeats what an earlier
// transfer of the session left behind, a block received or a message of a send.
TEST_F(ProtocolReceiveTest, FileType2ClosingBlockComesOnlyFromThisReceive)
{
    const QByteArray b1 = program_block("1100", 1);
    struct Case {
        const char* what;
        std::function<void()> earlier;
    };
    const Case cases[] = {
        {"after a receive", [&] { start_receive("FIRST.MAZ", "p08" + b1 + t1_closing_block(b1)); }},
        {"after a send", [&] {
             write_file("SEND.MAZ", "p08" + b1 + t1_closing_block(b1));
             start_send("SEND.MAZ");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(2);
        c.earlier();
        ASSERT_TRUE(run_to_end());
        ASSERT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();

        // The control ends the next receive at once, with no block.
        transcript.clear();
        start_receive("SECOND.MAZ", {}, false);
        app->machine.write("p2\x04", 3);
        run_until([] { return false; });
        EXPECT_EQ(said(), "<200>p0A|");

        // A block it does send is the one the closing block repeats; nothing of the
        // earlier transfer comes before it. The file takes its name when the receive ends.
        const QByteArray block = program_block("1300", 3);
        app->machine.write(block.constData(), block.size());
        app->machine.write("p2\x04", 3);
        app->machine.write("pA\x04", 3);
        app->machine.write("pA\x04", 3);
        run_until([] { return false; });
        EXPECT_EQ(text_of(read_file("SECOND.MAZ")), text_of("p08" + block + t1_closing_block(block)));
    }
}

// Receiving into a file that exists asks first, without holding the program: the
// receive waits in its phase with the panel open, and Yes starts the exchange.
TEST_F(ProtocolReceiveTest, AnExistingFileIsAskedAboutWhileTheReceiveWaits)
{
    start(1);
    write_file("OLD.MAZ", "OLD PROGRAM");
    app->host.hold_questions = true;
    begin_receive(ctx());
    EXPECT_FALSE(ctx().files.answer_save_panel(app->data_path("OLD.MAZ")));
    ASSERT_EQ(app->host.held_questions.size(), 1);
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
    EXPECT_FALSE(exchange().receive_file.is_open());

    app->host.held_questions.front()->give(AnswerYes);
    ASSERT_TRUE(exchange().receive_file.is_open());
    const QByteArray b1 = program_block("1000", 1);
    control->set_memory(b1);
    ASSERT_TRUE(control->punch());
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(read_file("OLD.MAZ"), b1);
}

TEST_F(ProtocolReceiveTest, DataBeforeTheFileIsConfirmedIsDiscarded)
{
    start(1);
    const QByteArray b1 = program_block("1000", 1);
    // The operator cancels the file choice; the control punches anyway.
    begin_receive(ctx());
    EXPECT_TRUE(ctx().files.save_panel.visible);
    ctx().files.cancel_save_panel();
    EXPECT_FALSE(ctx().files.save_panel.visible);
    control->set_memory(b1);
    ASSERT_TRUE(control->punch());
    run_to_end();
    EXPECT_EQ(control->phase(), MazakControl::Phase::Failed);
    EXPECT_TRUE(app->port->wire_log().isEmpty());
    EXPECT_TRUE(ctx().document.empty());

    // With a file chosen the next punch is taken in.
    start_receive("LATER.MAZ", b1);
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(control->phase(), MazakControl::Phase::Finished) << control->failure().toStdString();
    EXPECT_EQ(read_file("LATER.MAZ"), b1);
}

TEST_F(ProtocolReceiveTest, AnOverlongMessageStopsTheReceive)
{
    struct Case {
        const char* name;
        bool block_first;
    };
    const QByteArray b1 = program_block("1000", 1);
    const QByteArray endless = QByteArray(1, STX) + QByteArray(2 * kMaxMazatrolMessage, 'A') + EOT;
    for (const Case& c : {Case{"before any block", false}, Case{"after a block", true}}) {
        SCOPED_TRACE(c.name);
        start(1);
        start_receive("LONG.MAZ", c.block_first ? b1 + endless + b1 : endless + b1);
        run_to_end();
        EXPECT_EQ(status(), "Mazatrol- Message Too Long");
        EXPECT_LE(transfer().rx_line.size(), kMaxMazatrolMessage);
        EXPECT_TRUE(transfer().cancel_requested);
        EXPECT_TRUE(app->host.buttons_enabled);
        EXPECT_FALSE(exchange().receive_file.is_open());
        // Nothing of the long message is stored, and nothing under the chosen name; the
        // block before it is kept as LONG.MAZ.partial.
        EXPECT_FALSE(file_exists("LONG.MAZ"));
        EXPECT_EQ(file_exists("LONG.MAZ.partial"), c.block_first);
        if (c.block_first)
            EXPECT_EQ(read_file("LONG.MAZ.partial"), b1);
        EXPECT_EQ(control->phase(), MazakControl::Phase::Failed);
    }
}

TEST_F(ProtocolReceiveTest, AFailedWriteStopsTheReceiveAndIsReported)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    start(1);
    begin_receive(ctx());
    ctx().files.answer_save_panel(QStringLiteral("/dev/full"));
    ASSERT_TRUE(exchange().receive_file.is_open());
    control->set_memory(program_block("1000", 1) + program_block("1001", 2));
    ASSERT_TRUE(control->punch());
    run_to_end();
    ASSERT_FALSE(app->host.messages.isEmpty());
    EXPECT_TRUE(app->host.messages.back().contains("Cannot write file")) << app->host.messages.back().toStdString();
    EXPECT_TRUE(transfer().cancel_requested);
    EXPECT_FALSE(exchange().receive_file.is_open());
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_EQ(control->phase(), MazakControl::Phase::Failed) << "the block is not acknowledged";
    EXPECT_TRUE(QFile::exists("/dev/full"));
}

// The control's short messages while receiving, in the order the table is read.
TEST_F(ProtocolReceiveTest, ShortMessagesGetTheirAnswers)
{
    struct Case {
        const char* name;
        int file_type;
        QByteArray message; // as the control sends it
        QString answer;     // with the pauses before it
    };
    const Case cases[] = {
        {"q", 1, "q\x04", "<200>q08|"},
        {"8q", 1, "8q\x04", "<200>q08|"},
        {"q after noise is any other message here", 1, "xq\x04", "<200>p08|"},
        {"empty", 1, "\x04", ""},
        {"p2", 1, "p2\x04", "<200>p0A|"},
        {"p2 with no block stored yet", 2, "p2\x04", "<200>p0A|"},
        {"opening pA, even within other text", 1, "xxpA\x04", "<200>p08|"},
        {"any other", 1, "p6\x04", "<200>p08|"},
        {"one character", 1, "x\x04", "<200>p08|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file_type);
        start_receive("S.MAZ", {}, false);
        app->machine.write(c.message.constData(), c.message.size());
        run_until([] { return false; });
        EXPECT_EQ(said(), c.answer.toStdString());
        EXPECT_EQ(read_file("S.MAZ"), QByteArray()) << "nothing stored";
        EXPECT_TRUE(exchange().receive_file.is_open());
    }
}

// The control speaks again before its answer has gone out: the answers keep the order
// of its messages.
TEST_F(ProtocolReceiveTest, AMessageArrivingDuringAPauseWaitsForTheStep)
{
    start(1);
    start_receive("S.MAZ", {}, false);
    bool injected = false;
    on_wait = [&](int) {
        if (std::exchange(injected, true))
            return;
        app->machine.write("pA\x04", 3);
        VirtualClock::settle_events();
    };
    app->machine.write("q\x04", 2);
    run_until([] { return false; });
    EXPECT_EQ(said(), "<200>q08|<200>p08|");
    EXPECT_EQ(exchange().pa_count, 1);
    EXPECT_EQ(status(), "Mazatrol- Receiving Data");
}

TEST_F(ProtocolReceiveTest, TheRealPauseKeepsEventsRunning)
{
    start(1);
    ctx().mazatrol_exchange.pause_clock = nullptr;
    start_receive("S.MAZ", {}, false);
    bool fired_before_the_answer = false;
    QTimer::singleShot(5, [&] { fired_before_the_answer = app->port->wire_log().isEmpty(); });
    QElapsedTimer clock;
    clock.start();
    app->machine.write("q\x04", 2);
    ASSERT_TRUE(app->pump_until([&] { return app->port->wire_log() == "q08\x04"; }));
    EXPECT_GE(clock.elapsed(), kMazatrolAnswerPauseMs) << "the control expects no answer sooner";
    EXPECT_TRUE(fired_before_the_answer);
}

// The framing of messages while sending, fed byte by byte through the port.
TEST_F(ProtocolReceiveTest, MessagesAreFramedAtEot)
{
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QByteArray handed_over; // last_exchange_text
        QByteArray left;        // rx_line afterwards
    };
    const Case cases[] = {
        {"plain", {"q\x04"}, "q\x04", ""},
        {"trailing blanks and ETX go", {"p4 \x03\r\x04"}, "p4\x04", ""},
        {"ETX inside stays", {"\x03p4\x04"}, "\x03p4\x04", ""},
        {"in two reads", {"p", "4\x04"}, "p4\x04", ""},
        {"an empty message waits", {"\x04"}, "", "\x04"},
        {"and leads the next one", {"\x04", "q\x04"}, "\x04q\x04", ""},
        {"a second empty one drops the rest of its read", {"\x04", "\x04q\x04"}, "", ""},
        {"CR, NUL and ESC are dropped", {QByteArrayLiteral("p\r\x00\x1b" "4\x04")}, "p4\x04", ""},
        {"LF empties the message so far", {"zz\np4\x04"}, "p4\x04", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        exchange().mazatrol_direction = kMazatrolSend;
        transfer().cancel_requested = false;
        transfer().sending = false; // the hand-over timer then starts no step
        for (const QByteArray& r : c.reads) {
            app->machine.write(r.constData(), r.size());
            VirtualClock::settle_events();
        }
        EXPECT_EQ(text_of(exchange().last_exchange_text), text_of(c.handed_over));
        EXPECT_EQ(text_of(transfer().rx_line), text_of(c.left));
    }
}

} // namespace
} // namespace mazp
