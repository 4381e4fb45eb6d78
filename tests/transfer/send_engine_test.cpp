/*
 * Drives the send side end to end: each test sets up the engine fixture with a handshake (0 for
 * DC1/DC3, 4 for CTS), loads lines into the document, starts a send, then pumps events until the
 * simulated machine has enough bytes to compare with wire_of(program). The port's wire_log records
 * what the program wrote, while machine->received holds what actually crossed. Bytes injected with
 * app->machine.write play the machine talking back: XON, XOFF or a start signal. Parameterised
 * suites cover after-string escapes, the bytes of single lines, check_xon on mixed reads, and
 * programs with characters the 8-bit code page cannot hold.
 */
#include "transfer/engine_fixture.h"

#include "transfer/character_output.h"
#include "transfer/send_engine.h"

namespace {

// One after-string as typed in the panel and the exact bytes expand_after_string must give for it.
struct AfterStringCase {
    QByteArray text;
    QByteArray bytes;
};

class AfterStringTest : public ::testing::TestWithParam<AfterStringCase> {};

TEST_P(AfterStringTest, ExpandsEscapes)
{
    EXPECT_EQ(expand_after_string(GetParam().text), GetParam().bytes);
}

// A decimal number in angle brackets becomes that byte, so "<13><10>" gives CR LF. The 256 case
// expects a single zero byte. Text that is empty gives no bytes, and a "<" with no closing number
// stays literal.
INSTANTIATE_TEST_SUITE_P(Escapes, AfterStringTest,
                         ::testing::Values(AfterStringCase{"%<13><10>", QByteArray("%\r\n")},
                                           AfterStringCase{"<256>", QByteArray(1, '\0')},
                                           AfterStringCase{"M30<13>", QByteArray("M30\r")},
                                           AfterStringCase{"", QByteArray()},
                                           // A "<" that opens no number goes out as it stands.
                                           AfterStringCase{"a<b>c", QByteArray("a<b>c")},
                                           AfterStringCase{"x<12", QByteArray("x<12")}));

// One editor line and every byte the machine must receive for it, including the trailing CR LF.
struct LineFormatCase {
    QString line;
    QByteArray wire;
};

// Combines the engine fixture with a parameter, so each case starts its own port and machine.
class LineFormatTest : public EngineFixture, public ::testing::WithParamInterface<LineFormatCase> {};

TEST_P(LineFormatTest, PutsLineOnTheWire)
{
    start(0, false);
    set_program({GetParam().line});
    begin_send(ctx());
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= GetParam().wire.size(); }));
    EXPECT_EQ(machine->received(), GetParam().wire);
    EXPECT_EQ(status(), "Finished Sending");
}

// "%$" goes out unchanged, but the "$1%2" case expects eight zero bytes after "$1". The euro sign
// is byte 0x80 in Windows-1252, so it must not be replaced.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineFormatTest,
    ::testing::Values(LineFormatCase{"%$", QByteArray("%$\r\n")},
                      LineFormatCase{"$1%2", QByteArray("$1") + QByteArray(8, '\0') + QByteArray("%2\r\n")},
                      LineFormatCase{"G01 X1", QByteArray("G01 X1\r\n")},
                      // Characters outside Latin-1 go out in the 8-bit code page.
                      LineFormatCase{QString::fromUtf8("(\xE2\x82\xAC)"), QByteArray("(\x80)\r\n")}));

using SendTest = EngineFixture;

// An empty document and a document of one empty line both count as nothing to send. Buttons stay
// enabled, the one-shot start request is cleared, and 50 ms of pumping puts no byte on the line.
TEST_F(SendTest, NothingToSendLeavesButtonsEnabled)
{
    for (const QStringList& program : {QStringList{}, QStringList{""}}) {
        start(0, false);
        set_program(program);
        transfer().select_start_request = true;
        begin_send(ctx());
        EXPECT_TRUE(app->host.buttons_enabled);
        EXPECT_FALSE(transfer().select_start_request);
        pump_until([] { return false; }, 50);
        EXPECT_TRUE(machine->received().isEmpty());
    }
}

// The wait is for wire_of(program) + 3 because "<13><10>%" expands to three bytes: CR, LF and "%".
TEST_F(SendTest, SendsWholeProgramWithAfterString)
{
    start(0, false);
    const QStringList program{"%", "O1000", "G00 X0", "M30", "%"};
    set_program(program);
    ctx().panel.after_string = "<13><10>%";
    begin_send(ctx());
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= wire_of(program).size() + 3; }));
    EXPECT_EQ(machine->received(), wire_of(program) + "\r\n%");
    EXPECT_EQ(status(), "Finished Sending");
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_FALSE(transfer().sending);
    // "Sending Data" appears when the second line begins, not before.
    EXPECT_TRUE(app->host.status_history.contains("Sending Data"));
}

// Only truly empty lines are stripped. "  " still goes out as two spaces and CR LF, giving 4 + 4 +
// 4 = 12 bytes in expected.
TEST_F(SendTest, StripBlankLinesSkipsOnlyEmptyLines)
{
    start(0, false);
    ctx().panel.strip_blank_lines = true;
    set_program({"N1", "", "  ", "N2"});
    begin_send(ctx());
    const QByteArray expected("N1\r\n  \r\nN2\r\n");
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= expected.size(); }));
    EXPECT_EQ(machine->received(), expected);
}

// All three lines are stripped, yet the after-string still follows, so the machine sees the single
// byte "%".
TEST_F(SendTest, OnlyBlankLinesStillSendAfterString)
{
    start(0, false);
    ctx().panel.strip_blank_lines = true;
    ctx().panel.after_string = "%";
    set_program({"", "", ""});
    begin_send(ctx());
    ASSERT_TRUE(pump_until([&] { return !machine->received().isEmpty(); }));
    EXPECT_EQ(machine->received(), "%");
    EXPECT_EQ(status(), "Finished Sending");
}

TEST_F(SendTest, SelectStartBeginsAtCaretLine)
{
    start(0, false);
    ctx().panel.select_start = true;
    set_program({"N1", "N2", "N3", "N4", "N5", "N6"});
    ctx().document.set_caret(5);
    begin_send(ctx());
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 8; }));
    EXPECT_EQ(machine->received(), "N5\r\nN6\r\n");
}

TEST_F(SendTest, ScriptRequestToStartAtCaretLastsOneSend)
{
    start(0, false);
    set_program({"N1", "N2", "N3"});
    ctx().document.set_caret(3);
    // As a send-event script would, after the Send action cleared the flag.
    transfer().select_start_request = true;
    transfer().send_requested = true;
    ctx().link.open_port_and_start_request();
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 4; }));
    EXPECT_EQ(machine->received(), "N3\r\n");
    EXPECT_FALSE(transfer().select_start_request);
}

// Armed with the software handshake, nothing may leave during 30 ms of pumping. The first DC1
// starts the send, and the second one after Finished must not repeat it, so received holds exactly
// one copy.
TEST_F(SendTest, ArmedSoftwareSendStartsOnDc1Once)
{
    start(0, true);
    const QStringList program{"N1", "N2", "N3"};
    set_program(program);
    begin_send(ctx());
    EXPECT_EQ(status(), "Waiting For Remote Start");
    EXPECT_TRUE(transfer().wait_for_xon);
    pump_until([] { return false; }, 30);
    EXPECT_TRUE(machine->received().isEmpty());

    machine->send_start_signal();
    ASSERT_TRUE(pump_until([&] { return status() == "Finished Sending"; }));
    machine->send_start_signal(); // a second DC1 must not send again
    pump_until([] { return false; }, 50);
    EXPECT_EQ(machine->received(), wire_of(program));
}

// Armed with the hardware handshake, the send waits for CTS to change and shows no flow indicator
// until then.
TEST_F(SendTest, ArmedHardwareSendStartsOnCtsChange)
{
    start(4, true);
    const QStringList program{"N1", "N2"};
    set_program(program);
    begin_send(ctx());
    EXPECT_TRUE(transfer().wait_for_cts);
    EXPECT_FALSE(app->host.flow_indicator);
    machine->send_start_signal();
    ASSERT_TRUE(pump_until([&] { return status() == "Finished Sending"; }));
    // The last bytes are on the cable when the send ends; they reach the machine next.
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= wire_of(program).size(); }));
    EXPECT_EQ(machine->received(), wire_of(program));
}

// The zero-delay timer fires once begin_send lets events run, so XOFF arrives before the first
// byte. The reset at 50 ms finds the send held, and not even the held byte may reach the machine.
TEST_F(SendTest, ResetWhileHeldCancelsWithoutWritingTheHeldByte)
{
    start(0, false);
    set_program({"N1", "N2", "N3"});
    // The machine says XOFF as soon as the send lets events run.
    QTimer::singleShot(0, [&] { app->machine.write("\x13", 1); });
    QTimer::singleShot(50, [&] { reset_transfer(ctx()); });
    begin_send(ctx());
    ASSERT_TRUE(pump_until_finished());
    EXPECT_EQ(status(), "Send Cancelled");
    pump_until([] { return false; }, 20);
    EXPECT_TRUE(machine->received().isEmpty());
    EXPECT_TRUE(app->host.buttons_enabled);
}

// The 100 ms check runs before DC1 is written, which proves the XOFF really held everything back.
TEST_F(SendTest, Dc3HoldsUntilDc1)
{
    start(0, false);
    set_program({"N1", "N2"});
    QTimer::singleShot(0, [&] { app->machine.write("\x13", 1); });
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(machine->received().isEmpty());
        app->machine.write("\x11", 1);
    });
    begin_send(ctx());
    ASSERT_TRUE(pump_until_finished());
    EXPECT_EQ(status(), "Finished Sending");
    pump_until([&] { return machine->received().size() >= 8; });
    EXPECT_EQ(machine->received(), "N1\r\nN2\r\n");
}

// read holds the bytes the machine writes, before is clear_to_send going in, and after is what
// check_xon must return.
struct XonReadCase {
    QByteArray read;
    bool before;
    bool after;
};

class CheckXonTest : public EngineFixture, public ::testing::WithParamInterface<XonReadCase> {};

// check_xon must consume the whole read. The last DC1 or DC3 in it decides the result, and a read
// with neither leaves the previous state unchanged.
TEST_P(CheckXonTest, LastFlowByteOfAReadWins)
{
    start(0, false);
    transfer().clear_to_send = GetParam().before;
    app->machine.write(GetParam().read.constData(), GetParam().read.size());
    EXPECT_EQ(check_xon(ctx()), GetParam().after);
    EXPECT_EQ(app->port->bytes_available(), 0); // used up
}

// For example, "\x11\x13" ends on DC3 and gives false, "\x13\x11" ends on DC1 and gives true, and
// "abc" returns whatever before was.
INSTANTIATE_TEST_SUITE_P(Reads, CheckXonTest,
                         ::testing::Values(XonReadCase{"\x11\x13", true, false}, XonReadCase{"\x13\x11", false, true},
                                           XonReadCase{"abc", true, true}, XonReadCase{"abc", false, false},
                                           XonReadCase{"\x13xyz", true, false}));

// Reset while armed disarms at once; the machine's start signal, coming later through
// the port, sends nothing.
TEST_F(SendTest, ResetWhileArmedCancelsAndALaterStartSignalSendsNothing)
{
    // Handshake 0 arms on DC1 and handshake 4 arms on a CTS rise, and both must disarm on reset.
    for (const int handshake : {0, 4}) {
        SCOPED_TRACE(handshake == 0 ? "DC1" : "CTS rise");
        start(handshake, true);
        set_program({"N1", "N2"});
        ctx().panel.after_string = "%";
        begin_send(ctx());
        ASSERT_EQ(status(), "Waiting For Remote Start");
        reset_transfer(ctx());
        EXPECT_EQ(status(), "Send Cancelled");
        EXPECT_FALSE(transfer().wait_for_xon);
        EXPECT_FALSE(transfer().wait_for_cts);
        EXPECT_TRUE(app->host.buttons_enabled);

        // The signal arrives after the reset: wire_log must stay empty and the status must stay
        // Send Cancelled after 100 ms.
        machine->send_start_signal();
        pump_until([] { return false; }, 100);
        EXPECT_TRUE(app->port->wire_log().isEmpty());
        EXPECT_TRUE(machine->received().isEmpty());
        EXPECT_EQ(status(), "Send Cancelled");
        EXPECT_FALSE(transfer().sending);
    }
}

// With the hardware handshake and the machine's RTS low, the last line goes to the
// driver, which holds it until CTS comes back; the send finishes with the after-string.
// Earlier lines still wait for CTS.
TEST_F(SendTest, HardwareLastLineGoesOutWhileCtsIsLow)
{
    // A program plus the delay after which the machine raises RTS again, which lifts the program's
    // CTS.
    struct Case {
        QStringList program;
        int cts_back_ms; // when the machine raises RTS again
    };
    // The line is longer than the few bytes the driver may hold at once.
    for (const Case& c : {Case{{"G01 X10 Y20 Z30"}, 300}, Case{{"N1", "G01 X10 Y20 Z30"}, 300}}) {
        SCOPED_TRACE(c.program.size());
        start(4, false);
        set_program(c.program);
        ctx().panel.after_string = "%";
        // The machine's RTS goes low before the send starts, so CTS is already down when the first
        // line is due.
        app->machine.set_rts(false);
        const QByteArray whole = wire_of(c.program) + "%";
        // The "unset" marker tells "the timer never fired" apart from "it fired with nothing
        // written".
        QByteArray written_while_low = "unset";
        // The timers end with the case: one left over would fire in a later test, on
        // this case's variables.
        QObject case_scope;
        // At 300 ms this records what the program had written while CTS was low, then releases it.
        QTimer::singleShot(c.cts_back_ms, &case_scope, [&] {
            written_while_low = app->port->wire_log();
            app->machine.set_rts(true);
        });
        // This reset is a fallback so a stuck send ends the case instead of hanging the test.
        QTimer::singleShot(3000, &case_scope, [&] { reset_transfer(ctx()); }); // rather than wait for ever
        begin_send(ctx());
        ASSERT_TRUE(pump_until_finished());
        EXPECT_EQ(status(), "Finished Sending");
        // With one line, that line is the last: it goes to the driver at once and the send
        // finishes before 300 ms, so the marker is still "unset" when checked here.
        if (c.program.size() == 1) {
            // Finished before CTS came back: all of it is with the driver.
            EXPECT_EQ(app->port->wire_log(), whole);
            EXPECT_EQ(written_while_low, "unset");
        } else {
            EXPECT_EQ(written_while_low, "") << "line 1 waits for CTS";
        }
        ASSERT_TRUE(pump_until([&] { return machine->received().size() >= whole.size(); }));
        EXPECT_EQ(machine->received(), whole);
    }
}

// A raw program file, an optional start line, and which line must be refused with which character
// (given as UTF-8).
struct UnencodableCase {
    const char* what;
    QByteArray file; // the program file as loaded
    int caret;       // with Select Start, the line the send starts at; 0: off
    int refused_line; // 0: the send goes ahead
    const char* character;
};

class UnencodableSendTest : public EngineFixture, public ::testing::WithParamInterface<UnencodableCase> {};

// A character Windows-1252 has no byte for would go out as "?": such a program is not
// sent, and the operator is told the line before anything goes out.
TEST_P(UnencodableSendTest, IsReportedBeforeAnythingGoesOut)
{
    const UnencodableCase& c = GetParam();
    start(0, false);
    std::vector<TransferOutcome> outcomes;
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { outcomes.push_back(o); });
    // The raw file bytes, byte order mark included, go through the document's own loading and
    // decoding.
    ctx().document.load_bytes(std::string_view(c.file.constData(), static_cast<size_t>(c.file.size())));
    ctx().panel.select_start = c.caret > 0;
    if (c.caret > 0)
        ctx().document.set_caret(c.caret);
    ctx().panel.after_string = "%";
    ctx().controller().start_send();
    // Waits up to 2 s for the controller's finished signal. Exactly one outcome is expected either
    // way.
    pump_until([&] { return !outcomes.empty(); }, 2000);
    ASSERT_EQ(outcomes.size(), 1u);
    if (c.refused_line == 0) {
        EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Finished);
        EXPECT_TRUE(app->host.messages.isEmpty());
        return;
    }
    // A refused send writes nothing and shows one message. That message names "Line N " and the
    // character, and its first line before CR LF is the outcome's reason. The editor is left
    // editable with the caret on the refused line.
    EXPECT_EQ(outcomes[0].kind, TransferOutcome::Kind::Failed);
    EXPECT_TRUE(app->port->wire_log().isEmpty());
    ASSERT_EQ(app->host.messages.size(), 1) << "once per send";
    const QString message = app->host.messages.front();
    EXPECT_TRUE(message.contains(QStringLiteral("Line %1 ").arg(c.refused_line))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.character))) << message.toStdString();
    EXPECT_EQ(outcomes[0].reason, message.section(QStringLiteral("\r\n"), 0, 0));
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_FALSE(ctx().document.read_only());
    EXPECT_EQ(ctx().document.caret_line(), c.refused_line);
}

// The UTF-8 byte order mark that opens each case's file.
const QByteArray bom("\xEF\xBB\xBF");

INSTANTIATE_TEST_SUITE_P(
    Programs, UnencodableSendTest,
    ::testing::Values(
        UnencodableCase{"a character outside the code page", bom + "N1\r\nN2 (\xCE\xA9)\r\nN3 (\xE2\x88\x85)\r\n", 0, 2,
                        "\xCE\xA9"},
        UnencodableCase{"an invalid UTF-8 byte", bom + "N1\r\nN2\r\nN3 X\xFF\r\n", 0, 3, "\xEF\xBF\xBD"},
        UnencodableCase{"only before the start line", bom + "N1 (\xCE\xA9)\r\nN2\r\n", 2, 0, ""},
        UnencodableCase{"the code page's own characters", bom + "N1 (\xE2\x82\xAC \xC3\xA9)\r\n", 0, 0, ""}),
    [](const ::testing::TestParamInfo<UnencodableCase>& info) { return "Case" + std::to_string(info.index); });

} // namespace
