#include "transfer/engine_fixture.h"

#include "base/message_box.h"

#include <QElapsedTimer>
#include <QTimer>
#include <optional>
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"

namespace {

using ReceiveTest = EngineFixture;

QStringList editor_lines(const AppContext& ctx)
{
    QStringList out;
    for (int n = 1; n <= ctx.document.line_count(); ++n)
        out << ctx.document.line_text(n);
    return out;
}

TEST_F(ReceiveTest, SecondPercentEndsTheProgram)
{
    start(0, false);
    begin_receive(ctx());
    EXPECT_EQ(status(), "Waiting For Data");
    machine->punch_bytes(QByteArray("%\r\nO1000\r\nX1\n%"));
    ASSERT_TRUE(pump_until([&] { return status() == "Finished Receiving"; }));
    EXPECT_EQ(editor_lines(ctx()), (QStringList{"%", "O1000", "X1", "%"}));
    EXPECT_TRUE(ctx().document.modified());
    EXPECT_TRUE(app->host.status_history.contains("Receiving Data"));
    EXPECT_TRUE(app->host.buttons_enabled);
}

TEST_F(ReceiveTest, ControlBytesAreDroppedAndDc4Ends)
{
    start(0, false);
    begin_receive(ctx());
    // The rest of the read that holds the end mark is still taken in.
    static const char read[] = "\x12N1\x1b\r\n\x00N2\x03\x04\nN3\x14N4\n";
    machine_says(QByteArray(read, sizeof read - 1));
    ASSERT_TRUE(pump_until([&] { return status() == "Finished Receiving"; }));
    EXPECT_EQ(editor_lines(ctx()), (QStringList{"N1", "N2", "N3", "N4"}));
    EXPECT_TRUE(transfer().cancel_requested);
    // After that, bytes are discarded until the next transfer.
    machine_says("N5\n");
    pump_until([] { return false; }, 30);
    EXPECT_EQ(ctx().document.line_count(), 4);
}

TEST_F(ReceiveTest, StripBlankLinesTrimsAndDropsBlankLines)
{
    start(0, false);
    ctx().panel.strip_blank_lines = true;
    begin_receive(ctx());
    machine->punch_bytes(QByteArray("  N1  \r\n   \r\n\tN2\r\n\x14"));
    ASSERT_TRUE(pump_until([&] { return status() == "Finished Receiving"; }));
    EXPECT_EQ(editor_lines(ctx()), (QStringList{"N1", "N2"}));
}

TEST_F(ReceiveTest, LargeReadIsThrottledWithXoffThenXon)
{
    start(0, false);
    begin_receive(ctx());
    QByteArray flood;
    while (flood.size() < 5000)
        flood += "N1234 G01 X10\r\n";
    // One write lands as one read on the program's side.
    machine_says(flood);
    ASSERT_TRUE(pump_until([&] { return app->port->wire_log().size() >= 2; }));
    EXPECT_EQ(app->port->wire_log(), QByteArray("\x13\x11"));
    EXPECT_EQ(ctx().document.line_count(), flood.count('\n'));
}

TEST_F(ReceiveTest, EndlessLineIsStoredInPiecesWithoutLoss)
{
    start(0, false);
    begin_receive(ctx());
    QByteArray endless(kMaxReceivedLine * 2 + 100, 'X');
    for (qsizetype i = 0; i < endless.size(); i += 7)
        endless[i] = 'Y';
    machine_says(endless + "\n");
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 3; }));
    QByteArray joined;
    for (int n = 1; n <= 3; ++n)
        joined += ctx().document.line_bytes(n);
    EXPECT_EQ(joined, endless);
    EXPECT_LE(transfer().rx_line.capacity(), kMaxReceivedLine * 2);
}

TEST_F(ReceiveTest, QuietTimeTimerArmsOnEachLine)
{
    start(0, false);
    ctx().panel.after_receive_timer = true;
    ctx().copy.auto_receive_seconds = 3;
    begin_receive(ctx());
    EXPECT_EQ(ctx().link.end_of_file_timer.interval(), 3000);
    EXPECT_FALSE(ctx().link.end_of_file_timer.isActive()); // no line yet: no end by itself
    machine->punch_bytes(QByteArray("N1\r\n"));
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 1; }));
    EXPECT_TRUE(ctx().link.end_of_file_timer.isActive());
    end_of_file_timeout(ctx());
    EXPECT_EQ(status(), "Finished Receiving");
    // A receive ended by the quiet time still takes later lines.
    EXPECT_FALSE(transfer().cancel_requested);
    machine->punch_bytes(QByteArray("N2\r\n"));
    EXPECT_TRUE(pump_until([&] { return ctx().document.line_count() == 2; }));
}

// The quiet time is a floor: the receive never ends before it has passed since the
// last line (a coarse timer fires up to 5% early, depending on where its start falls
// against the clock, so several starts are tried).
TEST_F(ReceiveTest, QuietTimeIsNeverCutShort)
{
    start(0, false);
    ctx().panel.after_receive_timer = true;
    ctx().copy.auto_receive_seconds = 1;
    QElapsedTimer clock;
    clock.start();
    qint64 stored_ns = 0;
    qint64 finished_ns = 0;
    // The line is in the editor before the quiet time starts counting.
    QObject::connect(&ctx().document, &ProgramDocument::lines_changed, [&] { stored_ns = clock.nsecsElapsed(); });
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&] { finished_ns = clock.nsecsElapsed(); });
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ctx().document.set_modified(false);
        finished_ns = 0;
        ASSERT_TRUE(ctx().controller().start_receive());
        pump_until([] { return false; }, 37 * round);
        machine_says("N1\r\n");
        ASSERT_TRUE(pump_until([&] { return finished_ns != 0; }, 3000));
        EXPECT_EQ(status(), "Finished Receiving");
        EXPECT_GE(finished_ns - stored_ns, 999'000'000);
    }
}

// Receive replaces the editor's text without a box of its own: whoever pressed it
// has asked about unsaved text first (the window's receive_checked), so the engine
// never holds the line on a modal question.
TEST_F(ReceiveTest, ReceiveAsksNothingItself)
{
    start(0, false);
    set_program({"OLD"});
    ctx().document.set_file_path("/nc/OLD.nc");
    ctx().document.set_modified(true);
    begin_receive(ctx());
    EXPECT_TRUE(app->host.messages.isEmpty());
    EXPECT_EQ(ctx().document.line_count(), 0);
    EXPECT_EQ(status(), "Waiting For Data");
    EXPECT_TRUE(ctx().window_state.editor_locked());
    EXPECT_TRUE(ctx().document.file_path().isEmpty());
}

TEST_F(ReceiveTest, LinesDuringASendAreNotStored)
{
    start(0, false);
    set_program({"N1", "N2", "N3"});
    QTimer::singleShot(0, [&] { app->machine.write("ECHO\r\n", 6); });
    begin_send(ctx());
    ASSERT_TRUE(pump_until_finished());
    EXPECT_EQ(status(), "Finished Sending");
    pump_until([] { return false; }, 20);
    EXPECT_EQ(editor_lines(ctx()), (QStringList{"N1", "N2", "N3"}));
}

// A line end right after the end mark closes the mark's own line: the program is
// stored as punched, without an empty line at its end.
TEST_F(ReceiveTest, EndMarkLineEndAddsNoLine)
{
    struct Case {
        const char* name;
        QByteArray punch;
        QStringList lines;
    };
    const Case cases[] = {
        {"second percent", "%\r\nO1\r\nX1\r\n%\r\n", {"%", "O1", "X1", "%"}},
        {"DC4 after the last line", "O1\r\nX1\r\n\x14\r\n", {"O1", "X1"}},
        {"DC4 inside a line", "O1\r\nX1\x14\r\n", {"O1", "X1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(0, false);
        begin_receive(ctx());
        machine_says(c.punch);
        ASSERT_TRUE(pump_until([&] { return status() == "Finished Receiving"; }));
        EXPECT_EQ(editor_lines(ctx()), c.lines);
    }
}

// A receive that brings nothing leaves nothing to save, and says so.
TEST_F(ReceiveTest, EmptyReceiveSaysNothingReceived)
{
    start(0, false);
    std::optional<TransferOutcome> outcome;
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { outcome = o; });
    ASSERT_TRUE(ctx().controller().start_receive());
    machine_says("\x12\x14");
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(outcome->reason, "Nothing received");
    EXPECT_EQ(status(), "Nothing received");
    EXPECT_EQ(ctx().document.line_count(), 0);
    EXPECT_FALSE(ctx().document.modified());
    EXPECT_TRUE(app->host.buttons_enabled);
}

// What the machine sends during a send steers it (DC1, DC3) and is otherwise counted
// once; it never joins the program going out, and the status never turns to
// receiving. With the hardware handshake every byte comes through the port's event.
TEST_F(ReceiveTest, MachineBytesDuringASendNeverJoinTheProgram)
{
    QByteArray noise;
    quint32 seed = 12345;
    while (noise.size() < 500) {
        seed = seed * 1103515245u + 12345u;
        const char byte = static_cast<char>(seed >> 16);
        if (byte != 0x11 && byte != 0x13)
            noise.append(byte);
    }
    struct Case {
        const char* name;
        int handshake;
        QByteArray bytes; // arrive as the send begins; a DC1 follows a little later
    };
    const Case cases[] = {
        {"echo bursts ended by DC4", 4, QByteArray("abc\x14").repeated(20)},
        {"DC2", 4, "\x12"},
        {"a whole punch", 4, "%\r\nO1\r\nX1\r\n%\r\n\x14"},
        {"noise", 4, noise},
        {"a punch while held by XOFF", 0, "\x13%\r\nO1\r\nX1\r\n%\r\n\x14"},
    };
    QStringList program;
    for (int n = 1; n <= 300; ++n)
        program << QStringLiteral("N%1").arg(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.handshake, false, 115200);
        set_program(program);
        QTimer::singleShot(0, [&] { machine_says(c.bytes); });
        QTimer::singleShot(30, [&] { machine_says("\x11"); });
        begin_send(ctx());
        ASSERT_TRUE(pump_until_finished());
        EXPECT_EQ(status(), "Finished Sending");
        EXPECT_EQ(transfer().ignored_bytes, c.bytes.size() - c.bytes.count('\x13'));
        EXPECT_EQ(editor_lines(ctx()), program);
        EXPECT_FALSE(app->host.status_history.contains("Receiving Data"));
        ASSERT_TRUE(pump_until([&] { return machine->received().size() >= wire_of(program).size(); }));
        EXPECT_EQ(machine->received(), wire_of(program));
        EXPECT_FALSE(ctx().document.modified());
    }
}

// While nothing runs, a punch the operator did not ask for goes into an empty editor
// as a Receive would, and never into a program the editor holds.
TEST_F(ReceiveTest, UnaskedPunchNeverJoinsALoadedProgram)
{
    struct Case {
        const char* name;
        QStringList loaded;
        QStringList lines;
        QString status;
    };
    const Case cases[] = {
        {"a program is loaded", {"O7", "N1"}, {"O7", "N1"},
         "Not stored: the machine sent a program while another was in the editor. Press Receive, then punch it again"},
        {"the editor is empty", {}, {"%", "O1", "%"}, "Finished Receiving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(0, false);
        set_program(c.loaded);
        if (!c.loaded.isEmpty())
            ctx().document.set_file_path("/nc/O7.nc");
        machine_says("%\r\nO1\r\n%\r\n");
        ASSERT_TRUE(pump_until([&] { return status() == c.status; }));
        pump_until([] { return false; }, 20);
        EXPECT_EQ(editor_lines(ctx()), c.lines);
        EXPECT_EQ(ctx().document.modified(), c.loaded.isEmpty());
        // A later punch into the loaded program is kept out as well.
        machine_says("N9\r\n");
        pump_until([] { return false; }, 20);
        EXPECT_EQ(editor_lines(ctx()), c.lines);
    }
}

} // namespace
