/*
 * Runs the transfer hooks end to end: the send and receive event scripts and the output and input
 * filters, driven through the fixture's simulated machine. press_send and press_receive start a
 * transfer the way the buttons do, with escaping errors collected in host.messages. wire_has and
 * send_done pump the event loop until the machine has enough bytes or the send has finished. Tests
 * then compare the bytes on the wire, the editor's lines, the messages and the script slot flags.
 * Several follow the Global values: a filter sees them at zero on each send, while an event's
 * values last only when no filter is loaded after it.
 */
#include "script/script_test_helpers.h"
#include "transfer/engine_fixture.h"

#include "base/error_report.h"
#include "config/settings_store.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"

#include <QDir>

namespace {

struct ScriptHooksTest : EngineFixture {

    // Send as the button does: an error escaping it is reported like the window's.
    void press_send() { run_guarded(app->host, [&] { begin_send(ctx()); }); }
    void press_receive() { run_guarded(app->host, [&] { begin_receive(ctx()); }); }

    bool send_done()
    {
        // Waits until the send flag is down and the status no longer reads "Sending Data", so the
        // last line is out.
        return pump_until([&] { return !transfer().sending && status() != QLatin1String("Sending Data"); });
    }
    bool wire_has(const QByteArray& bytes)
    {
        // Only the byte count is compared here, so the tests check the content afterwards with
        // EXPECT_EQ.
        return pump_until([&] { return machine->received().size() >= bytes.size(); });
    }
};

// Adds the count of lines seen to each line: the globals start every transfer at 0.
const QByteArray counting_filter = "Global1 = Global1 + 1\n"
                                   "SetIOLine(GetIOLine() .. ' (' .. Global1 .. ')')";

TEST_F(ScriptHooksTest, GlobalsStartAtZeroOnTheFirstLineOfEverySend)
{
    start(1, false);
    // Trace: Global1 goes 0, 1, 2, 3 over A, B and C. On the second send it starts from 0 again,
    // giving the same three lines.
    ctx().copy.output_filter = script("count.lua", counting_filter);
    set_program({"A", "B", "C"});
    press_send();
    const QByteArray once = "A (1)\r\nB (2)\r\nC (3)\r\n";
    ASSERT_TRUE(wire_has(once));
    press_send();
    ASSERT_TRUE(wire_has(once + once));
    EXPECT_EQ(machine->received(), once + once);
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
}

TEST_F(ScriptHooksTest, TheSendEventsGlobalsAreGoneWhenTheFilterStarts)
{
    start(1, false);
    // The event sets Global1 to 5 first, but the filter still sees 0, so A gets (1).
    ctx().copy.send_event = script("event.lua", "Global1 = 5");
    ctx().copy.output_filter = script("count.lua", counting_filter);
    set_program({"A"});
    press_send();
    ASSERT_TRUE(wire_has("A (1)\r\n"));
    EXPECT_EQ(machine->received(), "A (1)\r\n");
}

TEST_F(ScriptHooksTest, AnEmptiedLineIsDroppedOnlyWhenBlankLinesAreStripped)
{
    for (const bool strip : {true, false}) {
        // The simulator goes before the line it sits on.
        machine.reset();
        app.reset();
        start(1, false);
        // The filter empties only line B.
        ctx().copy.output_filter = script("drop.lua", "if GetIOLine() == 'B' then SetIOLine('') end");
        ctx().panel.strip_blank_lines = strip;
        set_program({"A", "B", "C"});
        press_send();
        // With stripping, the emptied B vanishes; without it, a bare CR LF stays in its place.
        const QByteArray expected = strip ? "A\r\nC\r\n" : "A\r\n\r\nC\r\n";
        ASSERT_TRUE(wire_has(expected));
        ASSERT_TRUE(send_done());
        EXPECT_EQ(machine->received(), expected) << strip;
    }
}

TEST_F(ScriptHooksTest, AFilterThatNeverSetsTheLinePassesItThrough)
{
    start(1, false);
    // The filter reads the line but never calls SetIOLine, so each line goes out as it came.
    ctx().copy.output_filter = script("quiet.lua", "local line = GetIOLine()");
    set_program({"G01 X1", "M30"});
    press_send();
    ASSERT_TRUE(wire_has("G01 X1\r\nM30\r\n"));
    EXPECT_EQ(machine->received(), "G01 X1\r\nM30\r\n");
}

TEST_F(ScriptHooksTest, AMissingFilterIsReportedAndTheProgramGoesOutUnfiltered)
{
    start(1, false);
    const QString missing = app->data_path(QStringLiteral("nowhere.lua"));
    ctx().copy.output_filter = missing;
    set_program({"A", "B"});
    press_send();
    ASSERT_TRUE(wire_has("A\r\nB\r\n"));
    EXPECT_EQ(machine->received(), "A\r\nB\r\n");
    ASSERT_EQ(app->host.messages.size(), 1);
    // Loading the filter failed, so exactly one message names the file with "Cannot Load" (capital
    // L), and the filter slot stays not ready.
    EXPECT_TRUE(app->host.messages.front().startsWith(QStringLiteral("Script Error\r\nCannot Load ") + missing +
                                                      QStringLiteral(" -cannot open ")))
        << app->host.messages.front().toStdString();
    EXPECT_FALSE(ctx().script.ready(slot_output_filter));
}

TEST_F(ScriptHooksTest, AMissingReceiveEventSaysCannotLoadInLowerCase)
{
    start(1, false);
    const QString missing = app->data_path(QStringLiteral("gone.lua"));
    ctx().copy.receive_event = missing;
    press_receive();
    ASSERT_EQ(app->host.messages.size(), 1);
    // The same failure for the receive event is spelled "Cannot load", so the tests pin both
    // spellings.
    EXPECT_TRUE(app->host.messages.front().startsWith(QStringLiteral("Script Error\r\nCannot load ") + missing + " -"));
}

TEST_F(ScriptHooksTest, SendFileLinesSkipTheLoadedFilter)
{
    start(1, false);
    const QString file = app->data_path(QStringLiteral("extra.nc"));
    write_file(file, "X1\r\nX2\r\n");
    // On the first line, the filter sends the whole file before its own line. Those lines carry no
    // "F:" prefix because SendFile does not pass them through the filter.
    ctx().copy.output_filter =
        script("filter.lua", "if IsFirstLine() then SendFile('" + file.toUtf8() + "') end\n"
                             "SetIOLine('F:' .. GetIOLine())");
    set_program({"A", "B"});
    press_send();
    const QByteArray expected = "X1\r\nX2\r\nF:A\r\nF:B\r\n";
    ASSERT_TRUE(wire_has(expected));
    EXPECT_EQ(machine->received(), expected);
    // The filter stays loaded after SendFile, and script_punch is down again once the send ends.
    EXPECT_TRUE(ctx().script.ready(slot_output_filter));
    EXPECT_FALSE(transfer().script_punch);
}

TEST_F(ScriptHooksTest, AReceiveEventsPunchGoesOutUnfiltered)
{
    start(1, false);
    ctx().copy.output_filter = script("filter.lua", "SetIOLine('F:' .. GetIOLine())");
    set_program({"A"});
    press_send();
    ASSERT_TRUE(wire_has("F:A\r\n"));
    ASSERT_TRUE(send_done());

    // Loading the receive event clears the filter's flag, though the filter is named.
    ctx().copy.receive_event = script("event.lua", "ClearEditor() AddLine('P1') AddLine('P2') Punch()");
    press_receive();
    ASSERT_TRUE(wire_has("F:A\r\nP1\r\nP2\r\n"));
    EXPECT_EQ(machine->received(), "F:A\r\nP1\r\nP2\r\n");
    EXPECT_FALSE(ctx().script.ready(slot_output_filter));
}

TEST_F(ScriptHooksTest, EventScriptsLiveInTheDataFolderAndFiltersInTheCurrentFolder)
{
    start(1, false);
    script("event.lua", "Global9 = 'event ran' Note('event')");
    QTemporaryDir work;
    write_file(work.filePath(QStringLiteral("in.lua")), "SetIOLine(GetIOLine() .. '<')");
    // The ini names the machine M, with a send event and an input filter given by bare file name.
    app->write_ini("[Harbeck]\r\nLastMachine=M\r\n[M]\r\nSendEvent=event.lua\r\nInputFilter=in.lua\r\n"
                   "CommHandshake=1\r\n");
    load_machine_format(ctx(), QStringLiteral("M"));
    // The event's name becomes a path in the data folder, while the filter's name is kept as
    // given.
    EXPECT_EQ(ctx().copy.send_event, app->data_path(QStringLiteral("event.lua")));
    EXPECT_EQ(ctx().copy.input_filter, QStringLiteral("in.lua"));

    start_send_hooks(ctx());
    ASSERT_TRUE(pump_until([&] { return !ctx().script.event_script_running; }));
    // No output filter is named, so nothing is loaded after the event and its globals stay.
    EXPECT_EQ(ctx().script.globals[9], ScriptValue(QByteArray("event ran")));
    const QString before = QDir::currentPath();
    // The input filter is found relative to the current folder. The working directory is therefore
    // switched around start_receive_hooks and run_input_filter, and set back before the checks.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    start_receive_hooks(ctx());
    const QByteArray line = run_input_filter(ctx(), "N10");
    QDir::setCurrent(before);
    EXPECT_EQ(line, "N10<");
    // status_history keeps the event's Note even if later status texts replaced it.
    EXPECT_TRUE(app->host.status_history.contains(QStringLiteral("event")));
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
}

TEST_F(ScriptHooksTest, ASendEventCanStartTheSendAtTheCaret)
{
    start(1, false);
    ctx().copy.send_event = script("event.lua", "DNCSetting(2, 1)");
    set_program({"N1", "N2", "N3"});
    ctx().document.set_caret(2);
    press_send();
    ASSERT_TRUE(wire_has("N2\r\nN3\r\n"));
    ASSERT_TRUE(send_done());
    EXPECT_EQ(machine->received(), "N2\r\nN3\r\n");
    // This send uses up the request the event made.
    EXPECT_FALSE(transfer().select_start_request);
}

TEST_F(ScriptHooksTest, AFilterErrorEndsTheSendAndResetBringsThePortBack)
{
    start(1, false);
    ctx().copy.output_filter = script("bad.lua", "if GetIOLine() == 'B' then GetLine(99) end");
    set_program({"A", "B", "C"});
    press_send();
    ASSERT_TRUE(wire_has("A\r\n"));
    // Pumps for the fixed limit so that any line that would follow the error has time to reach the
    // wire.
    pump_until([] { return false; }, 50);
    ASSERT_EQ(app->host.messages.size(), 1);
    // The message names the script file and line, and GetLine reports the index 99 as 98.
    EXPECT_EQ(app->host.messages.front(),
              QStringLiteral("\r\n").prepend(app->data_path(QStringLiteral("bad.lua")) +
                                             QStringLiteral(":1: GetLine: List index out of bounds (98)")));
    EXPECT_EQ(machine->received(), "A\r\n");
    EXPECT_FALSE(transfer().sending);
    // After the error, the buttons stay disabled until reset_transfer, which also leaves the port
    // open.
    EXPECT_FALSE(app->host.buttons_enabled);

    reset_transfer(ctx());
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_TRUE(ctx().link.port_open());
    ctx().copy.output_filter.clear();
    press_send();
    // The second send goes out unfiltered after the "A" already on the wire.
    ASSERT_TRUE(wire_has("A\r\nA\r\nB\r\nC\r\n"));
    EXPECT_EQ(status(), QStringLiteral("Finished Sending"));
}

TEST_F(ScriptHooksTest, AnInputFilterErrorLosesThatReadOnly)
{
    start(1, false);
    ctx().copy.input_filter = script("in.lua", "if GetIOLine() == 'BAD' then error('no') end");
    press_receive();
    // One read holds three lines, and the filter fails on BAD.
    machine_says("A\nBAD\nC\n");
    ASSERT_TRUE(pump_until([&] { return !app->host.messages.isEmpty(); }));
    EXPECT_TRUE(app->host.messages.front().contains(QLatin1String("in.lua:1: no")));
    machine_says("D\n");
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() >= 2; }));
    // Only A from that read reaches the editor: BAD and C are lost with it. D, from the next read,
    // still arrives.
    EXPECT_EQ(document_lines(ctx()), (QStringList{"A", "D"}));
}

TEST_F(ScriptHooksTest, AFilterThatSendsFromItselfStopsWithAnErrorInsteadOfCrashing)
{
    start(1, false);
    // Punch inside the output filter starts a send that runs the same filter again, until Lua's
    // stack runs out.
    ctx().copy.output_filter = script("loop.lua", "Punch()");
    set_program({"A"});
    press_send();
    // The send runs from the event loop: its error comes once that has run.
    ASSERT_TRUE(pump_until([&] { return !app->host.messages.isEmpty(); }));
    EXPECT_TRUE(app->host.messages.front().contains(QLatin1String("stack overflow")))
        << app->host.messages.front().toStdString();
    // After the reset, with the filter cleared and the wire emptied, a plain send works again.
    reset_transfer(ctx());
    ctx().copy.output_filter.clear();
    machine->clear_received();
    press_send();
    ASSERT_TRUE(wire_has("A\r\n"));
    EXPECT_EQ(machine->received(), "A\r\n");
}

} // namespace
