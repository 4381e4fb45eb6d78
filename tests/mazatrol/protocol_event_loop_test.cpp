// The exchange never holds the event loop: its pauses are timers, so it goes on while
// something else runs an event loop of its own, as a message box does.
#include "mazatrol/protocol_fixture.h"

#include <QEventLoop>
#include <QTimer>

namespace mazp {
namespace {

using ProtocolEventLoopTest = ProtocolTest;

TEST_F(ProtocolEventLoopTest, TheExchangeGoesOnInsideAnotherEventLoop)
{
    for (const bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        start(1);
        exchange().pause_clock = nullptr; // the real pauses
        if (sending) {
            write_file("P.MAZ", program_block("1000", 1));
            select_file("P.MAZ");
            begin_send(ctx());
        } else {
            start_receive("S.MAZ", {}, false);
        }
        bool answered_inside = false;
        bool loop_ran = false;
        // Fires while the answer to "q" waits for its pause, and holds the thread in an
        // event loop of its own until the answer has gone out (or long past its time).
        QTimer::singleShot(20, [&] {
            loop_ran = true;
            QEventLoop inner;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &inner, [&] {
                if (app->port->wire_log().endsWith("q08\x04")) {
                    answered_inside = true;
                    inner.quit();
                }
            });
            look.start(5);
            QTimer::singleShot(3000, &inner, &QEventLoop::quit);
            inner.exec();
        });
        app->machine.write("q\x04", 2);
        ASSERT_TRUE(app->pump_until([&] { return loop_ran && !app->port->wire_log().isEmpty(); }, 6000));
        EXPECT_TRUE(answered_inside) << "the answer waited for the other event loop to end";
        EXPECT_EQ(text_of(app->port->wire_log()), text_of("q08\x04"));
    }
}

} // namespace
} // namespace mazp
