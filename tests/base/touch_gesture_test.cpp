/*
 * Checks TouchGesture through two tables of cases. The first builds a fresh gesture for each case,
 * feeds it a press, two moves and a hold with millisecond times, and compares the Event each call
 * returns. The second calls the static right_swipe with a start and an end point and checks the
 * bool it returns.
 */
#include "base/touch_gesture.h"

#include <gtest/gtest.h>

namespace {

// A press at (100, 100) at time 0, one move, then the hold timer at the long-tap time.
TEST(TouchGesture, AHoldIsALongTapOnlyWhileThePressStaysWithinTenPixels)
{
    struct Case {
        const char* what;
        QPointF moved_to;
        // The time given to hold(). The press was at 0, so 600 reaches the long-tap time and 599
        // falls one short.
        qint64 held_ms;
        TouchGesture::Event expected;
    } const cases[] = {
        {"still", {100, 100}, 600, TouchGesture::Event::LongTap},
        {"9 px away", {109, 100}, 600, TouchGesture::Event::LongTap},
        {"10 px away", {100, 110}, 600, TouchGesture::Event::None},
        {"panned", {140, 100}, 600, TouchGesture::Event::None},
        {"not long enough", {100, 100}, 599, TouchGesture::Event::None},
    };
    for (const Case& c : cases) {
        // A new gesture for each case, so nothing from an earlier case carries into the next.
        TouchGesture g;
        g.press({100, 100}, 0);
        g.move(c.moved_to, 100);
        g.move({100, 100}, 200); // coming back does not make it a hold again
        EXPECT_EQ(g.hold(c.held_ms), c.expected) << c.what;
        if (c.expected == TouchGesture::Event::LongTap)
            EXPECT_EQ(g.release({100, 100}, 700), TouchGesture::Event::None) << c.what << ": no tap after a long tap";
    }
}

TEST(TouchGesture, ARightSwipeIsLongAndMostlyLevel)
{
    struct Case {
        QPointF to;
        bool swipe;
    } const cases[] = {
        {{60, 0}, true},   {{59, 0}, false},  {{200, 99}, true}, {{200, 100}, false},
        {{200, -99}, true}, {{-200, 0}, false}, {{0, 200}, false},
    };
    // Every swipe starts at (0, 0). 60 px to the right counts and 59 does not. At 200 px a drift
    // of 99 up or down still counts and 100 does not. Leftward and straight-down moves never
    // count.
    for (const Case& c : cases)
        EXPECT_EQ(TouchGesture::right_swipe({0, 0}, c.to), c.swipe) << c.to.x() << "," << c.to.y();
}

} // namespace
