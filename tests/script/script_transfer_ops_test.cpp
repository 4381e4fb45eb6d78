/*
 * Tests the script functions that drive a transfer (Punch, Output, Stop, FinishedSending, Cancel,
 * SendFile, PunchMulti, AddBatchFile, DNCSetting, Wait) against EngineFixture's simulated machine
 * on the far end of the port. Each test starts the fixture, sets the program or writes files into
 * the data folder, and runs a script through run_script, which returns once the run has ended.
 * Because bytes reach the machine through the event loop, the test then pumps until enough have
 * arrived and compares them whole. It also checks the transfer flags, status text, host messages
 * and panel settings that each script call leaves behind.
 */
#include "script/script_test_helpers.h"
#include "transfer/engine_fixture.h"

#include "base/message_box.h"
#include "transfer/character_output.h"
#include "transfer/send_engine.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

struct ScriptTransferTest : EngineFixture {
    bool wire_has(const QByteArray& bytes)
    {
        // Waits only until as many bytes as expected have arrived, not for matching ones; callers
        // compare the content afterwards, so a wrong byte fails there instead of hanging here.
        return pump_until([&] { return machine->received().size() >= bytes.size(); });
    }
    // The condition never holds, so this pumps the full 50 ms; pending writes get time to arrive
    // before a test checks that nothing more came.
    void settle() { pump_until([] { return false; }, 50); }
    QString path(const QString& name) const { return app->data_path(name); }
};

TEST_F(ScriptTransferTest, PunchSendsTheProgramBeforeItReturns)
{
    start(1, false);
    set_program({"N1", "N2"});
    // Set beforehand to show Punch still sends the whole program with a cancel already requested.
    transfer().cancel_requested = true;
    // LineCount runs only after Punch has returned, by which point the status already reads
    // Finished Sending.
    run_script(ctx(), "Punch() Global1 = LineCount()");
    EXPECT_EQ(status(), QStringLiteral("Finished Sending"));
    ASSERT_TRUE(wire_has("N1\r\nN2\r\n"));
    EXPECT_EQ(machine->received(), "N1\r\nN2\r\n");
}

TEST_F(ScriptTransferTest, PunchWithFlagOneWaitsForTheMachinesXonAndSendsOnce)
{
    start(0, false);
    set_program({"N1", "N2"});
    run_script(ctx(), "Punch(1)");
    // Punch(1) arms a wait for the machine's XON (0x11) instead of sending at once.
    EXPECT_TRUE(transfer().wait_for_xon);
    settle();
    EXPECT_TRUE(machine->received().isEmpty());
    machine_says("\x11");
    ASSERT_TRUE(wire_has("N1\r\nN2\r\n"));
    // A second XON sends nothing more: the program goes out once.
    machine_says("\x11");
    settle();
    EXPECT_EQ(machine->received(), "N1\r\nN2\r\n");
}

TEST_F(ScriptTransferTest, RawOutputGoesStraightToTheWire)
{
    start(1, false);
    app->port->clear_wire_log();
    // The three escaped bytes form one UTF-8 character that goes out as the single byte 0x80 in
    // the wire's code page; SendXon and SendXoff add 0x11 and 0x13.
    run_script(ctx(), "Output('%\\226\\130\\172') SendXon() SendXoff()");
    EXPECT_EQ(app->port->wire_log(), QByteArray("%\x80\x11\x13"));
}

TEST_F(ScriptTransferTest, StopAsksAbortOrIgnoreAndStopsTheTransferEitherWay)
{
    start(1, false);
    // Abort ends the script inside Stop, so Global1 stays 1; Ignore lets it run on to 2; both
    // leave cancel_requested set.
    for (const MessageAnswer answer : {AnswerAbort, AnswerIgnore}) {
        transfer().cancel_requested = false;
        app->host.answers = {answer};
        run_script(ctx(), "Global1 = 1 Stop('Tool worn') Global1 = 2");
        EXPECT_EQ(app->host.messages.last(), QStringLiteral("Tool worn"));
        EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(answer == AnswerAbort ? 1 : 2)));
        EXPECT_TRUE(transfer().cancel_requested);
    }
}

TEST_F(ScriptTransferTest, FinishedSendingAndCancel)
{
    start(1, false);
    // Sending is set and the buttons disabled by hand, so the checks show what FinishedSending
    // itself clears and re-enables.
    transfer().sending = true;
    ctx().window_state.set_buttons_enabled(false);
    run_script(ctx(), "FinishedSending()");
    EXPECT_FALSE(transfer().sending);
    EXPECT_TRUE(transfer().cancel_requested);
    // The send ends as the engine ends one; the flag is set afterwards.
    EXPECT_EQ(status(), QStringLiteral("Finished Sending"));
    EXPECT_TRUE(app->host.buttons_enabled);

    ctx().window_state.set_buttons_enabled(false);
    transfer().cancel_requested = false;
    run_script(ctx(), "Cancel()");
    EXPECT_TRUE(transfer().cancel_requested);
    // Cancel leaves the port open.
    EXPECT_TRUE(ctx().link.port_open());
    EXPECT_TRUE(app->host.buttons_enabled);
}

TEST_F(ScriptTransferTest, SendFileSendsEveryLineAndReportsAMissingFile)
{
    start(1, false);
    const QString file = path(QStringLiteral("part.nc"));
    // CRLF, LF, CR and a last line with no ending each go out as one line ending in CRLF.
    write_file(file, "A\r\nB\nC\rD");
    EXPECT_EQ(lua_value(ctx(), "SendFile('" + file.toUtf8() + "')"), QStringLiteral("true"));
    ASSERT_TRUE(wire_has("A\r\nB\r\nC\r\nD\r\n"));
    EXPECT_EQ(machine->received(), "A\r\nB\r\nC\r\nD\r\n");
    // An empty name returns false without requesting a cancel, unlike the missing file below.
    EXPECT_EQ(lua_value(ctx(), "SendFile('')"), QStringLiteral("false"));
    EXPECT_FALSE(transfer().cancel_requested);

    const QString missing = path(QStringLiteral("gone.nc"));
    // A missing file returns false, shows a message naming it and sets cancel_requested.
    EXPECT_EQ(lua_value(ctx(), "SendFile('" + missing.toUtf8() + "')"), QStringLiteral("false"));
    EXPECT_EQ(app->host.messages.last(), QStringLiteral("Cant Open file:\r\n") + missing);
    EXPECT_TRUE(transfer().cancel_requested);
}

// A file with a byte-order mark holds Unicode text: its lines go out in the wire's code
// page, and a character it has no byte for stops the script before anything is sent.
TEST_F(ScriptTransferTest, SendFileSendsUnicodeFilesInTheWiresCodePage)
{
    start(1, false);
    const QString utf8 = path(QStringLiteral("utf8.nc"));
    write_file(utf8, "\xEF\xBB\xBFN1 (\xE2\x82\xAC \xC3\xA4)\r\nN2\r\n");
    const QString utf16 = path(QStringLiteral("utf16.nc"));
    // A UTF-16 little-endian file with its byte-order mark; the length 10 is given because the
    // embedded zero bytes would end a C string early.
    write_file(utf16, QByteArray("\xFF\xFEN\0" "3\0\r\0\n\0", 10));
    EXPECT_EQ(lua_value(ctx(), "SendFile('" + utf8.toUtf8() + "') and SendFile('" + utf16.toUtf8() + "')"),
              QStringLiteral("true"));
    ASSERT_TRUE(wire_has("N1 (\x80 \xE4)\r\nN2\r\nN3\r\n"));
    EXPECT_EQ(machine->received(), "N1 (\x80 \xE4)\r\nN2\r\nN3\r\n");

    machine->clear_received();
    const QString omega = path(QStringLiteral("omega.nc"));
    write_file(omega, "\xEF\xBB\xBFN1\r\nN2 (\xCE\xA9)\r\n");
    const QString error = script_error(ctx(), "SendFile('" + omega.toUtf8() + "')");
    EXPECT_TRUE(error.contains(QStringLiteral("SendFile: line 2 of \"") + omega + QStringLiteral("\" holds \"") + QChar(0x3A9)))
        << error.toStdString();
    settle();
    EXPECT_EQ(machine->received(), QByteArray());
}

TEST_F(ScriptTransferTest, PunchMultiSendsTheLastQueuedFileOnTheMachinesSignal)
{
    start(0, false);
    write_file(path(QStringLiteral("A.nc")), "A1\r\n");
    write_file(path(QStringLiteral("B.nc")), "B1\r\nB2\r\n");
    const QByteArray a = path(QStringLiteral("A.nc")).toUtf8(), b = path(QStringLiteral("B.nc")).toUtf8();
    // Cleared first so the check below shows that PunchMulti sets it.
    ctx().panel.wait_for_signal = false;
    run_script(ctx(), "AddMultiFile('" + a + "') AddMultiFile('" + b + "') PunchMulti()");
    EXPECT_TRUE(ctx().panel.wait_for_signal);
    EXPECT_TRUE(ctx().settings_changed);
    // Of the two queued files, the editor holds the last one, and only that one goes out on the
    // machine's XON.
    EXPECT_EQ(ctx().document.file_path(), QString::fromUtf8(b));
    EXPECT_EQ(document_lines(ctx()), (QStringList{"B1", "B2"}));
    EXPECT_EQ(status(), QStringLiteral("Waiting For Remote Start"));
    machine_says("\x11");
    ASSERT_TRUE(wire_has("B1\r\nB2\r\n"));
    EXPECT_EQ(machine->received(), "B1\r\nB2\r\n");
    // Sending leaves the queue in place.
    EXPECT_EQ(ctx().script.pending_file_queue, (QStringList{QString::fromUtf8(a), QString::fromUtf8(b)}));
}

TEST_F(ScriptTransferTest, BatchFilesAndTheQueue)
{
    start(1, false);
    // With no queue, PunchMulti leaves it unset.
    run_script(ctx(), "PunchMulti()");
    EXPECT_FALSE(ctx().script.pending_file_queue.has_value());
    // A batch file that does not exist creates no queue.
    run_script(ctx(), "AddBatchFile('" + path(QStringLiteral("none.txt")).toUtf8() + "')");
    EXPECT_FALSE(ctx().script.pending_file_queue.has_value());
    write_file(path(QStringLiteral("batch.txt")), "/nc/1.nc\r\n/nc/2.nc\r\n");
    run_script(ctx(), "AddBatchFile('" + path(QStringLiteral("batch.txt")).toUtf8() + "')");
    // Each line of the batch file becomes one queue entry.
    EXPECT_EQ(ctx().script.pending_file_queue, (QStringList{"/nc/1.nc", "/nc/2.nc"}));
    // An empty queue that is set: PunchMulti still returns it to no value.
    ctx().script.pending_file_queue = QStringList();
    run_script(ctx(), "PunchMulti()");
    EXPECT_FALSE(ctx().script.pending_file_queue.has_value());
}

TEST_F(ScriptTransferTest, DNCSettingSwitchesOnlyItsTwoItemsWithZeroOrOne)
{
    start(1, false);
    run_script(ctx(), "DNCSetting(1, 1) DNCSetting(2, 1)");
    EXPECT_TRUE(ctx().panel.strip_blank_lines);
    EXPECT_TRUE(transfer().select_start_request);
    // The value 5 is neither 0 nor 1, so items 1 and 2 keep their state; item 3 changes nothing
    // checked here.
    run_script(ctx(), "DNCSetting(1, 5) DNCSetting(2, 5) DNCSetting(3, 0)");
    EXPECT_TRUE(ctx().panel.strip_blank_lines);
    EXPECT_TRUE(transfer().select_start_request);
    run_script(ctx(), "DNCSetting(1, 0) DNCSetting(2, 0)");
    EXPECT_FALSE(ctx().panel.strip_blank_lines);
    EXPECT_FALSE(transfer().select_start_request);
}

TEST_F(ScriptTransferTest, FirstAndLastLineFlagsAsTheFilterSeesThem)
{
    start(1, false);
    const QString filter = path(QStringLiteral("flags.lua"));
    // Appends F on the first line and L on the last; the middle line gets neither, so the flags
    // are seen per line as the filter runs.
    write_file(filter, "SetIOLine(GetIOLine() .. (IsFirstLine() and 'F' or '') .. (IsLastLine() and 'L' or ''))");
    ctx().copy.output_filter = filter;
    set_program({"a", "b", "c"});
    begin_send(ctx());
    ASSERT_TRUE(wire_has("aF\r\nb\r\ncL\r\n"));
    EXPECT_EQ(machine->received(), "aF\r\nb\r\ncL\r\n");
}

// Wait hands its time to the event loop: a timer due meanwhile fires inside the wait,
// and the script still goes on only once the time has passed.
TEST_F(ScriptTransferTest, WaitLetsEventsRunAndStillWaitsItsTime)
{
    start(1, false);
    bool fired_inside = false;
    // The zero-delay timer fires from the event loop; started_run_waiting is true there only if it
    // fired while the script was inside Wait.
    QTimer::singleShot(0, [&] { fired_inside = ctx().script.engine->started_run_waiting(); });
    QElapsedTimer clock;
    clock.start();
    // An elapsed time of at least 20 ms shows Wait(20) waited its full time, and the run ends
    // after Wait(-5).
    run_script(ctx(), "Wait(20) Wait(-5)");
    EXPECT_TRUE(fired_inside);
    EXPECT_GE(clock.elapsed(), 20);
}

} // namespace
