#pragma once
#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class WireAlarm;

// The pacing clock of the lines of one thread: wake-ups with nanosecond resolution.
// Qt's timers count whole milliseconds, while a byte at 115200 baud lasts 87 µs: the
// clock waits on a timerfd under a socket notifier instead, so the event loop stays
// the only place the thread waits.
//
// Every line's alarm shares the one timerfd. An alarm may say how much later than its
// time it may still ring without harm (its slack): the clock rings as late as every
// alarm's slack allows, and rings every alarm due by then, so many lines sending at
// once wake the thread together rather than one after the other. No alarm rings
// before its time.
//
// Whoever makes the lines makes the clock and hands it to them; it lives as long as
// the last alarm that uses it.
class WireClock : public QObject {
    Q_OBJECT
public:
    explicit WireClock(QObject* parent = nullptr);
    ~WireClock() override;
    WireClock(const WireClock&) = delete;
    WireClock& operator=(const WireClock&) = delete;

    // Steady-clock nanoseconds, the time base of the alarms.
    static qint64 now_ns();
    // Alarms armed now.
    std::size_t armed_alarms() const { return armed_.size(); }
    // How late this clock's wake-ups come these days, with room for most of the late
    // ones: the thread's own latency and the machine's load both show in it.
    qint64 usual_lateness_ns() const { return static_cast<qint64>(late_mean_ns_ + 3 * late_spread_ns_); }

private:
    friend class WireAlarm;
    void arm(WireAlarm* alarm);
    void disarm(WireAlarm* alarm);
    // Sets the timerfd for the alarms armed now.
    void plan();
    void set_timer(qint64 steady_ns);
    void stop_timer();
    void fired();
    // Rings every alarm due now.
    void ring();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    qint64 timer_at_ = 0; // when the timerfd rings; 0: not armed
    // Rings the alarms in the event loop's next turn, after this one's port events.
    QTimer ring_soon_;
    // Averages over the last few dozen wake-ups of how late they came, and how far
    // that strayed from the mean.
    double late_mean_ns_ = 30'000;
    double late_spread_ns_ = 10'000;
    std::vector<WireAlarm*> armed_;
    // Alarms being rung now, one list per ring in progress; an alarm that is stopped
    // or goes away meanwhile is struck off them.
    std::vector<std::vector<WireAlarm*>*> ringing_;
};

// One line's wake-up on a shared WireClock: rings once, at the time it was set for or
// within its slack after that. Its function is called by the clock itself, once the
// port events that came with the same wake-up have been handled.
class WireAlarm {
public:
    WireAlarm(std::shared_ptr<WireClock> clock, std::function<void()> rang);
    ~WireAlarm();
    WireAlarm(const WireAlarm&) = delete;
    WireAlarm& operator=(const WireAlarm&) = delete;

    // Moves to another clock; a wake-up already set comes from that one.
    void use_clock(std::shared_ptr<WireClock> clock);
    const std::shared_ptr<WireClock>& clock() const { return clock_; }

    // Rings once at `steady_ns`, or up to `slack_ns` later when that lets it share a
    // wake-up (at once when that has passed); replaces any earlier call.
    void wake_at(qint64 steady_ns, qint64 slack_ns = 0);
    void wake_after(qint64 ns, qint64 slack_ns = 0)
    {
        wake_at(WireClock::now_ns() + std::max<qint64>(ns, 0), slack_ns);
    }
    void stop();
    bool armed() const { return armed_; }
    qint64 due() const { return due_; }

private:
    friend class WireClock;
    std::shared_ptr<WireClock> clock_;
    std::function<void()> rang_;
    qint64 due_ = 0;
    qint64 slack_ = 0;
    bool armed_ = false;
};
