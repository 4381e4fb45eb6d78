// Receive faults found by fuzzing the receive engine with arbitrary reads.
#include "transfer/engine_fixture.h"

#include "transfer/character_output.h"
#include "transfer/receive_engine.h"

namespace {

using ReceiveReliability = EngineFixture;

QStringList editor_lines(const AppContext& ctx)
{
    QStringList out;
    for (int n = 1; n <= ctx.document.line_count(); ++n)
        out << ctx.document.line_text(n);
    return out;
}

// With the hardware handshake a DC1 or DC3 in the machine's data is dropped like other
// control bytes; the text after it in the same read must not be lost.
TEST_F(ReceiveReliability, HardwareHandshakeKeepsTextAfterFlowByte)
{
    start(4, false);
    begin_receive(ctx());
    machine_says(QByteArray("N1\r\nN2\x11N3\r\nN4\x13\r\nN5\r\n"));
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() >= 4; }));
    EXPECT_EQ(editor_lines(ctx()), (QStringList{"N1", "N2N3", "N4", "N5"}));
}

// A big read is throttled with DC3; a flow byte inside it must not skip the DC1 that
// lets the machine go on.
TEST_F(ReceiveReliability, ThrottledReadWithFlowByteReleasesTheMachine)
{
    for (const int handshake : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(handshake);
        start(handshake, false);
        begin_receive(ctx());
        app->port->clear_wire_log();
        QByteArray flood("\x13");
        while (flood.size() <= kXoffReadSize)
            flood += "N1234 G01 X10\r\n";
        machine_says(flood);
        ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == flood.count('\n'); }));
        const QByteArray& sent = app->port->wire_log();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.front(), kDC3);
        EXPECT_EQ(sent.back(), kDC1);
    }
}

} // namespace
