// The pacing clock the lines of a thread share: one wake-up serves every alarm due
// by then, in the order they were due, and an alarm stopped, moved or destroyed on the
// way never rings from where it was.
#include "support/event_pump.h"
#include "transfer/wire_clock.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kMs = 1'000'000;

struct Clocked : ::testing::Test {
    bool pump_until(const std::function<bool()>& done, int timeout_ms = 2000)
    {
        QDeadlineTimer deadline(timeout_ms);
        while (!done() && !deadline.hasExpired())
            pump_events_wait(1);
        return done();
    }
    // An alarm on `on` that notes its name when it rings.
    std::unique_ptr<WireAlarm> alarm(const std::shared_ptr<WireClock>& on, int name)
    {
        return std::make_unique<WireAlarm>(on, [this, name] { rang.push_back(name); });
    }

    std::shared_ptr<WireClock> clock = std::make_shared<WireClock>();
    std::vector<int> rang;
};

// Two alarms: the first with some slack, the second a little after it.
struct Gathering {
    qint64 first_slack;
    qint64 second_after;
    bool one_wake_up; // both ring from the same wake-up
};

class GatheringTest : public Clocked, public ::testing::WithParamInterface<Gathering> {};

TEST_P(GatheringTest, AlarmsShareAWakeUpWhenTheirSlackAllowsAndNeverRingEarly)
{
    const Gathering& g = GetParam();
    const qint64 at = WireClock::now_ns() + 2 * kMs;
    std::vector<std::pair<int, qint64>> rings; // who, when
    auto ringing = [&](int name) { return [&rings, name] { rings.push_back({name, WireClock::now_ns()}); }; };
    WireAlarm late(clock, ringing(3));
    WireAlarm second(clock, ringing(2));
    WireAlarm first(clock, ringing(1));
    late.wake_at(at + 50 * kMs);
    second.wake_at(at + g.second_after);
    first.wake_at(at, g.first_slack);
    EXPECT_EQ(clock->armed_alarms(), 3u);
    ASSERT_TRUE(pump_until([&] { return rings.size() >= 2; }));
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].first, 1);
    EXPECT_EQ(rings[1].first, 2);
    EXPECT_GE(rings[0].second, at);
    EXPECT_GE(rings[1].second, at + g.second_after);
    // Rung one after the other from one wake-up, or each from its own.
    EXPECT_EQ(rings[0].second >= at + g.second_after, g.one_wake_up);
    EXPECT_TRUE(late.armed());
    EXPECT_EQ(clock->armed_alarms(), 1u);
    ASSERT_TRUE(pump_until([&] { return rings.size() == 3; }, 1000));
    EXPECT_EQ(rings.back().first, 3);
    EXPECT_EQ(clock->armed_alarms(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Slack, GatheringTest,
                         ::testing::Values(Gathering{5 * kMs, 1 * kMs, true}, Gathering{0, 30 * kMs, false}));

// What the first alarm's function does to the second one, due in the same wake-up.
enum class Meddle { Stop, Destroy, SetLater, MoveAway };

class MeddlingTest : public Clocked, public ::testing::WithParamInterface<Meddle> {};

TEST_P(MeddlingTest, AnAlarmChangedDuringARingRingsOnlyAsItNowSays)
{
    auto other_clock = std::make_shared<WireClock>();
    std::unique_ptr<WireAlarm> second = alarm(clock, 2);
    const qint64 at = WireClock::now_ns() + 1 * kMs;
    WireAlarm first(clock, [&] {
        rang.push_back(1);
        switch (GetParam()) {
        case Meddle::Stop: second->stop(); break;
        case Meddle::Destroy: second.reset(); break;
        case Meddle::SetLater: second->wake_at(at + 50 * kMs); break;
        case Meddle::MoveAway:
            second->use_clock(other_clock);
            second->wake_at(at + 50 * kMs);
            break;
        }
    });
    first.wake_at(at);
    second->wake_at(at);
    ASSERT_TRUE(pump_until([&] { return !rang.empty(); }));
    pump_events_wait(5);
    EXPECT_EQ(rang, std::vector<int>{1});
    const bool again = GetParam() == Meddle::SetLater || GetParam() == Meddle::MoveAway;
    if (again) {
        ASSERT_TRUE(pump_until([&] { return rang.size() == 2; }));
        EXPECT_EQ(rang, (std::vector<int>{1, 2}));
        EXPECT_EQ(second->clock(), GetParam() == Meddle::MoveAway ? other_clock : clock);
    }
    EXPECT_EQ(clock->armed_alarms(), 0u);
    EXPECT_EQ(other_clock->armed_alarms(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Meddles, MeddlingTest,
                         ::testing::Values(Meddle::Stop, Meddle::Destroy, Meddle::SetLater, Meddle::MoveAway));

TEST_F(Clocked, AnArmedAlarmMovedToAnotherClockRingsFromThereAtItsTime)
{
    auto other_clock = std::make_shared<WireClock>();
    auto moved = alarm(clock, 1);
    const qint64 at = WireClock::now_ns() + 3 * kMs;
    moved->wake_at(at);
    moved->use_clock(other_clock);
    EXPECT_EQ(clock->armed_alarms(), 0u);
    EXPECT_EQ(other_clock->armed_alarms(), 1u);
    EXPECT_EQ(moved->due(), at);
    ASSERT_TRUE(pump_until([&] { return !rang.empty(); }));
    EXPECT_GE(WireClock::now_ns(), at);
}

} // namespace
