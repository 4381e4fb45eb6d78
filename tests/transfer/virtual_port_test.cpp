/*
 * Tests a simulated cable between two in-process serial ports, run against a clock the test moves
 * by hand. The VirtualCable fixture opens both ends of a VirtualLink and gives it a clock that
 * reads the fixture's counter. advance() moves that counter and then services the link, which
 * delivers whatever has come due. PacedCable gives the link a baud rate, so each byte takes wire
 * time. The tests cover data crossing, closed ends, modem lines crossing, event delivery through
 * the Qt event loop, and CTS hold under output flow control.
 */
#include "transfer/virtual_serial_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Runs the event loop in slices of up to 10 ms until done holds or the timeout passes. It returns
// nothing, so a timeout shows up only in the expectations that follow.
void pump_until(const std::function<bool()>& done, int timeout_ms = 2000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A cable with both ends open and a clock the test moves by hand.
class VirtualCable : public ::testing::Test {
public:
    // A baud of 0 leaves the link unpaced: a write can be read at once, with no advance.
    explicit VirtualCable(int baud = 0) : link(baud)
    {
        // The link reads time only through this clock, so time moves only when the test changes
        // now.
        link.set_clock([this] { return now; });
        a().open();
        b().open();
    }
    VirtualSerialPort& a() { return link.a(); }
    VirtualSerialPort& b() { return link.b(); }
    // Services the link after moving the clock, so bytes due by the new time are delivered.
    // Changing now directly, as some tests do, skips that delivery.
    void advance(qint64 ns)
    {
        now += ns;
        link.service();
    }
    void write(VirtualSerialPort& end, const QByteArray& bytes) { end.write(bytes.constData(), bytes.size()); }

    qint64 now = 1'000'000'000;
    VirtualLink link;
};

TEST_F(VirtualCable, BytesCrossInBothDirections)
{
    write(a(), "G1X1\r\n");
    write(b(), "\x11");
    EXPECT_EQ(b().read_all(), QByteArray("G1X1\r\n"));
    EXPECT_EQ(a().read_all(), QByteArray("\x11"));
    EXPECT_EQ(b().read_all(), QByteArray()); // read empties the buffer
    // The sender's wire log still holds what it sent after the far end has read it.
    EXPECT_EQ(a().wire_log(), QByteArray("G1X1\r\n"));
}

TEST_F(VirtualCable, ClosedEndsNeitherSendNorReceive)
{
    b().close();
    // A write made while the far end is closed is dropped, not held for when that end reopens.
    write(a(), "lost");
    b().open();
    EXPECT_EQ(b().read_all(), QByteArray());

    a().close();
    write(a(), "never");
    EXPECT_EQ(b().read_all(), QByteArray());

    // Closing discards what had arrived.
    a().open();
    write(a(), "old");
    // Closing b discards the bytes that had already reached it.
    b().close();
    b().open();
    EXPECT_EQ(b().bytes_available(), 0);
}

TEST_F(VirtualCable, ModemLinesCross)
{
    struct Case {
        const char* what;
        std::function<void(VirtualCable&)> act;
        bool b_cts, b_dsr, a_cts, a_dsr;
    };
    // Each row gives an action and the CTS and DSR then seen at each end. One end's RTS appears as
    // the other's CTS, and its DTR as the other's DSR. The last row shows that closing an end
    // drops the lines it had raised.
    const Case cases[] = {
        {"all low", [](VirtualCable&) {}, false, false, false, false},
        {"A raises RTS", [](VirtualCable& t) { t.a().set_rts(true); }, true, false, false, false},
        {"A raises DTR", [](VirtualCable& t) { t.a().set_dtr(true); }, false, true, false, false},
        {"B raises both", [](VirtualCable& t) { t.b().set_rts(true); t.b().set_dtr(true); }, false, false, true, true},
        {"A raises both, then closes", [](VirtualCable& t) { t.a().set_rts(true); t.a().set_dtr(true); t.a().close(); },
         false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reopening both ends and lowering their lines keeps cases independent, and reopens a
        // after the last case closes it.
        for (VirtualSerialPort* end : {&a(), &b()}) {
            end->open();
            end->set_rts(false);
            end->set_dtr(false);
        }
        c.act(*this);
        EXPECT_EQ(b().cts(), c.b_cts);
        EXPECT_EQ(b().dsr(), c.b_dsr);
        EXPECT_EQ(a().cts(), c.a_cts);
        EXPECT_EQ(a().dsr(), c.a_dsr);
    }
}

TEST_F(VirtualCable, EventsComeThroughTheEventLoopWhenWatched)
{
    int rx_calls = 0;
    qsizetype rx_count = 0;
    int cts_calls = 0;
    QObject::connect(&a(), &SerialPort::rx_chars, [&](qsizetype n) { ++rx_calls; rx_count = n; });
    QObject::connect(&a(), &SerialPort::cts_changed, [&] { ++cts_calls; });

    a().set_monitor_events(EventRxChar | EventCts);
    write(b(), "abc");
    write(b(), "de");
    b().set_rts(true);
    // Delivery is posted to the event loop, so nothing runs inside write or set_rts.
    EXPECT_EQ(rx_calls, 0); // never inside the writer's call
    pump_until([&] { return rx_calls > 0 && cts_calls > 0; });
    // Both writes produce one event, and its count of 5 is what is waiting when the event runs,
    // not the size of either write.
    EXPECT_EQ(rx_calls, 1); // both writes in one event, counted when it runs
    EXPECT_EQ(rx_count, 5);
    EXPECT_EQ(cts_calls, 1);
    a().read_all();

    // Unwatched events are not delivered; the bytes still arrive.
    a().set_monitor_events(EventBreak);
    write(b(), "x");
    b().set_rts(false);
    // This gives any posted event a chance to run; none does, because neither kind is in the new
    // mask.
    QCoreApplication::processEvents();
    EXPECT_EQ(rx_calls, 1);
    EXPECT_EQ(cts_calls, 1);
    EXPECT_EQ(a().read_all(), QByteArray("x"));
}

// The port's events are signals: every listener hears each one, and a listener that
// goes away simply stops hearing them.
TEST_F(VirtualCable, EveryListenerHearsThePortsEvents)
{
    struct Heard {
        std::vector<qsizetype> rx;
        int cts = 0;
        QStringList closed;
    };
    Heard first, second;
    // Each connection is tied to a context object, so destroying that object disconnects its
    // lambdas.
    auto listen = [&](QObject* context, Heard& heard) {
        QObject::connect(&a(), &SerialPort::rx_chars, context, [&heard](qsizetype n) { heard.rx.push_back(n); });
        QObject::connect(&a(), &SerialPort::cts_changed, context, [&heard] { ++heard.cts; });
        QObject::connect(&a(), &SerialPort::line_closed, context, [&heard](const QString& why) { heard.closed << why; });
    };
    QObject first_listener;
    auto second_listener = std::make_unique<QObject>();
    listen(&first_listener, first);
    listen(second_listener.get(), second);
    a().set_monitor_events(EventRxChar | EventCts);

    write(b(), "abc");
    b().set_rts(true);
    pump_until([&] { return !first.rx.empty() && first.cts > 0; });
    EXPECT_EQ(first.rx, std::vector<qsizetype>{3});
    EXPECT_EQ(second.rx, std::vector<qsizetype>{3});
    EXPECT_EQ(first.cts, 1);
    EXPECT_EQ(second.cts, 1);
    a().read_all();

    second_listener.reset();
    // line_closed reaches the listener even though the mask names only received bytes and CTS.
    link.cut(QStringLiteral("cable pulled"));
    pump_until([&] { return !first.closed.isEmpty(); });
    EXPECT_EQ(first.closed, QStringList{QStringLiteral("cable pulled")});
    EXPECT_TRUE(second.closed.isEmpty());
}

TEST_F(VirtualCable, AHandlerThatPumpsGetsNoSecondEventUntilItReturns)
{
    a().set_monitor_events(EventRxChar);
    int depth = 0;
    int max_depth = 0;
    int calls = 0;
    // The handler pumps the event loop after the second write, yet that write's event waits until
    // the handler returns. So depth stays at 1, and the second call comes afterwards.
    QObject::connect(&a(), &SerialPort::rx_chars, [&](qsizetype) {
        ++calls;
        max_depth = std::max(max_depth, ++depth);
        a().read_all();
        if (calls == 1) {
            write(b(), "second");
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
        --depth;
    });
    write(b(), "first");
    pump_until([&] { return calls >= 2; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(max_depth, 1);
}

// ---- wire timing -------------------------------------------------------------------

class PacedCable : public VirtualCable {
protected:
    PacedCable() : VirtualCable(9600) {}
    // 10'000'000'000 / 9600 gives 1'041'666 ns per byte after integer division.
    const qint64 byte_ns = 10'000'000'000LL / 9600; // ten bits a byte
};

TEST_F(PacedCable, EachByteTakesTenBitTimes)
{
    write(a(), "ABCD");
    struct Step {
        qint64 at; // ns after the write
        QByteArray arrived_so_far;
        qsizetype queued;
    };
    // Byte k arrives exactly k byte times after the write and not one nanosecond earlier. queued
    // counts what a has not yet put on the wire.
    const Step steps[] = {
        {0, "", 4},
        {byte_ns - 1, "", 4},
        {byte_ns, "A", 3},
        {3 * byte_ns - 1, "AB", 2},
        {4 * byte_ns, "ABCD", 0},
        {10 * byte_ns, "ABCD", 0},
    };
    const qint64 start = now;
    QByteArray arrived;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        // Steps are measured from the write, so each one advances by the gap between the target
        // and the current clock.
        advance(start + s.at - now);
        arrived += b().read_all();
        EXPECT_EQ(arrived, s.arrived_so_far);
        EXPECT_EQ(a().output_queue(), s.queued);
    }
}

TEST_F(PacedCable, AnIdleLineStartsTheNextByteFromTheWrite)
{
    write(a(), "A");
    advance(100 * byte_ns);
    EXPECT_EQ(b().read_all(), QByteArray("A"));
    write(a(), "B");
    advance(byte_ns - 1);
    // Idle time earns no credit: B still needs a full byte time from its own write.
    EXPECT_EQ(b().read_all(), QByteArray()); // no credit from the idle time
    advance(1);
    EXPECT_EQ(b().read_all(), QByteArray("B"));
}

TEST_F(PacedCable, CtsHoldStopsTheBytesAndReleaseGoesOnAtLineSpeed)
{
    // With CTS output flow on and b's RTS low, a sees CTS low and holds its output.
    a().apply({.flow = {.cts_out_flow = true}});
    b().set_rts(false);
    EXPECT_TRUE(a().cts_hold());

    write(a(), "ABC");
    advance(5 * byte_ns);
    EXPECT_EQ(b().read_all(), QByteArray());
    EXPECT_EQ(a().output_queue(), 3);
    // While output is held, next_due reports -1, meaning no wake-up is pending.
    EXPECT_EQ(link.next_due(), -1); // nothing to wake up for while held
    now += 50 * byte_ns;            // so no timer looks at the line meanwhile

    b().set_rts(true);
    EXPECT_FALSE(a().cts_hold());
    // Release does not deliver a byte at once, however long the hold lasted; the byte needs a full
    // byte time from the release.
    EXPECT_EQ(b().read_all(), QByteArray()); // the first byte needs its full time
    advance(byte_ns);
    EXPECT_EQ(b().read_all(), QByteArray("A"));

    // Held again between bytes: what is queued stays, and goes on after release.
    b().set_rts(false);
    advance(2 * byte_ns);
    now += 20 * byte_ns;
    EXPECT_EQ(b().read_all(), QByteArray());
    b().set_rts(true);
    advance(byte_ns);
    // After release, B and C each take one byte time.
    EXPECT_EQ(b().read_all(), QByteArray("B"));
    advance(byte_ns);
    EXPECT_EQ(b().read_all(), QByteArray("C"));
}

TEST_F(VirtualCable, CtsHoldWithoutPacingReleasesAtOnce)
{
    a().apply({.flow = {.cts_out_flow = true}});
    write(a(), "held");
    EXPECT_TRUE(a().cts_hold());
    EXPECT_EQ(b().read_all(), QByteArray());
    b().set_rts(true);
    // Without pacing, releasing the hold delivers the whole queue within the set_rts call.
    EXPECT_EQ(b().read_all(), QByteArray("held"));

    // Without CTS output flow a low CTS holds nothing.
    b().set_rts(false);
    // apply with an empty setting turns CTS output flow off, so a low CTS no longer holds
    // anything.
    a().apply({});
    EXPECT_FALSE(a().cts_hold());
    write(a(), "free");
    EXPECT_EQ(b().read_all(), QByteArray("free"));
}

} // namespace
