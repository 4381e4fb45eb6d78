#include "transfer/engine_fixture.h"

#include "transfer/character_output.h"
#include "transfer/send_engine.h"

namespace {

struct AfterStringCase {
    QByteArray text;
    QByteArray bytes;
};

class AfterStringTest : public ::testing::TestWithParam<AfterStringCase> {};

TEST_P(AfterStringTest, ExpandsEscapes)
{
    EXPECT_EQ(expand_after_string(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Escapes, AfterStringTest,
                         ::testing::Values(AfterStringCase{"%<13><10>", QByteArray("%\r\n")},
                                           AfterStringCase{"<256>", QByteArray(1, '\0')},
                                           AfterStringCase{"M30<13>", QByteArray("M30\r")},
                                           AfterStringCase{"", QByteArray()},
                                           // A "<" that opens no number goes out as it stands.
                                           AfterStringCase{"a<b>c", QByteArray("a<b>c")},
                                           AfterStringCase{"x<12", QByteArray("x<12")}));

struct LineFormatCase {
    QString line;
    QByteArray wire;
};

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

INSTANTIATE_TEST_SUITE_P(
    Lines, LineFormatTest,
    ::testing::Values(LineFormatCase{"%$", QByteArray("%$\r\n")},
                      LineFormatCase{"$1%2", QByteArray("$1") + QByteArray(8, '\0') + QByteArray("%2\r\n")},
                      LineFormatCase{"G01 X1", QByteArray("G01 X1\r\n")},
                      // Characters outside Latin-1 go out in the 8-bit code page.
                      LineFormatCase{QString::fromUtf8("(\xE2\x82\xAC)"), QByteArray("(\x80)\r\n")}));

using SendTest = EngineFixture;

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
    ctx().link.comm_open();
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 4; }));
    EXPECT_EQ(machine->received(), "N3\r\n");
    EXPECT_FALSE(transfer().select_start_request);
}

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
    EXPECT_EQ(machine->received(), wire_of(program));
}

TEST_F(SendTest, ResetWhileHeldCancelsWithoutWritingTheHeldByte)
{
    start(0, false);
    set_program({"N1", "N2", "N3"});
    // The machine says XOFF as soon as the send lets events run.
    QTimer::singleShot(0, [&] { app->machine.write("\x13", 1); });
    QTimer::singleShot(50, [&] { reset_transfer(ctx()); });
    begin_send(ctx());
    EXPECT_EQ(status(), "Send Cancelled");
    pump_until([] { return false; }, 20);
    EXPECT_TRUE(machine->received().isEmpty());
    EXPECT_TRUE(app->host.buttons_enabled);
}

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
    EXPECT_EQ(status(), "Finished Sending");
    pump_until([&] { return machine->received().size() >= 8; });
    EXPECT_EQ(machine->received(), "N1\r\nN2\r\n");
}

struct XonReadCase {
    QByteArray read;
    bool before;
    bool after;
};

class CheckXonTest : public EngineFixture, public ::testing::WithParamInterface<XonReadCase> {};

TEST_P(CheckXonTest, LastFlowByteOfAReadWins)
{
    start(0, false);
    transfer().clear_to_send = GetParam().before;
    app->machine.write(GetParam().read.constData(), GetParam().read.size());
    EXPECT_EQ(check_xon(ctx()), GetParam().after);
    EXPECT_EQ(app->port->bytes_available(), 0); // used up
}

INSTANTIATE_TEST_SUITE_P(Reads, CheckXonTest,
                         ::testing::Values(XonReadCase{"\x11\x13", true, false}, XonReadCase{"\x13\x11", false, true},
                                           XonReadCase{"abc", true, true}, XonReadCase{"abc", false, false},
                                           XonReadCase{"\x13xyz", true, false}));

TEST_F(SendTest, CancelledArmedSendEndsOnStartSignalWithoutSending)
{
    start(0, true);
    set_program({"N1"});
    begin_send(ctx());
    transfer().cancel_requested = true; // Reset while armed keeps the wait armed
    transfer().clear_to_send = true;
    punch(ctx());
    EXPECT_EQ(status(), "Send Cancelled");
    EXPECT_TRUE(machine->received().isEmpty());
}

} // namespace
