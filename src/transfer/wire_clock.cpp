#include "transfer/wire_clock.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// How many of the last wake-ups the lateness averages stand for, about.
constexpr double kLateWeight = 32;

void strike(std::vector<WireAlarm*>& list, WireAlarm* alarm)
{
    std::replace(list.begin(), list.end(), alarm, static_cast<WireAlarm*>(nullptr));
}

} // namespace

WireClock::WireClock(QObject* parent) : QObject(parent)
{
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("timerfd_create failed");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { fired(); });
    ring_soon_.setSingleShot(true);
    ring_soon_.setInterval(0);
    connect(&ring_soon_, &QTimer::timeout, this, [this] { ring(); });
}

WireClock::~WireClock()
{
    delete notifier_;
    ::close(fd_);
}

qint64 WireClock::now_ns()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void WireClock::set_timer(qint64 steady_ns)
{
    // A zero time would disarm the timer: a time already past rings at once instead.
    steady_ns = std::max<qint64>(steady_ns, 1);
    if (steady_ns == timer_at_)
        return;
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(steady_ns / 1'000'000'000LL);
    due.it_value.tv_nsec = static_cast<long>(steady_ns % 1'000'000'000LL);
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
    timer_at_ = steady_ns;
}

void WireClock::stop_timer()
{
    if (timer_at_ == 0)
        return;
    itimerspec disarmed{};
    ::timerfd_settime(fd_, 0, &disarmed, nullptr);
    timer_at_ = 0;
    // A ring already due stays unread otherwise and would wake the loop for nothing.
    uint64_t expirations = 0;
    while (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
}

void WireClock::plan()
{
    if (armed_.empty()) {
        stop_timer();
        return;
    }
    // The latest alarm time that is still within every alarm's slack: the one wake-up
    // then serves as many alarms as it can without keeping any waiting too long.
    qint64 deadline = armed_.front()->due_ + armed_.front()->slack_;
    for (const WireAlarm* alarm : armed_)
        deadline = std::min(deadline, alarm->due_ + alarm->slack_);
    qint64 at = 0;
    for (const WireAlarm* alarm : armed_)
        if (alarm->due_ <= deadline)
            at = std::max(at, alarm->due_);
    set_timer(at);
}

void WireClock::arm(WireAlarm* alarm)
{
    // Set again while a ring is under way: it rings at its new time, not now.
    for (std::vector<WireAlarm*>* list : ringing_)
        strike(*list, alarm);
    if (std::find(armed_.begin(), armed_.end(), alarm) == armed_.end())
        armed_.push_back(alarm);
    // While alarms ring, the timer is set once they all have.
    if (ringing_.empty())
        plan();
}

void WireClock::disarm(WireAlarm* alarm)
{
    for (std::vector<WireAlarm*>* list : ringing_)
        strike(*list, alarm);
    const auto it = std::find(armed_.begin(), armed_.end(), alarm);
    if (it == armed_.end())
        return;
    *it = armed_.back();
    armed_.pop_back();
    // A timer set for this alarm alone rings for nothing and is set again then; only
    // the last alarm's going stops it.
    if (armed_.empty() && ringing_.empty())
        stop_timer();
}

void WireClock::fired()
{
    uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        return;
    const qint64 now = now_ns();
    if (timer_at_ > 0) {
        const double late = static_cast<double>(std::max<qint64>(0, now - timer_at_));
        late_mean_ns_ += (late - late_mean_ns_) / kLateWeight;
        late_spread_ns_ += (std::abs(late - late_mean_ns_) - late_spread_ns_) / kLateWeight;
    }
    timer_at_ = 0;
    // The alarms ring once the port events that came with this wake-up have been
    // handled: a machine's XOFF that arrived while the thread was away holds the send
    // before its next burst rather than after it.
    if (!ring_soon_.isActive())
        ring_soon_.start();
}

void WireClock::ring()
{
    const qint64 now = now_ns();
    std::vector<WireAlarm*> due;
    for (std::size_t i = 0; i < armed_.size();) {
        WireAlarm* alarm = armed_[i];
        if (alarm->due_ <= now) {
            alarm->armed_ = false;
            due.push_back(alarm);
            armed_[i] = armed_.back();
            armed_.pop_back();
            continue;
        }
        ++i;
    }
    // Rung straight from here, in the order they were due: an alarm's function may stop,
    // set or destroy any alarm, which then drops out of this ring.
    std::sort(due.begin(), due.end(), [](const WireAlarm* a, const WireAlarm* b) { return a->due_ < b->due_; });
    ringing_.push_back(&due);
    struct Done {
        WireClock* clock;
        ~Done()
        {
            clock->ringing_.pop_back();
            clock->plan();
        }
    } done{this};
    for (WireAlarm*& alarm : due) {
        if (WireAlarm* ringing = std::exchange(alarm, nullptr))
            ringing->rang_();
    }
}

WireAlarm::WireAlarm(std::shared_ptr<WireClock> clock, std::function<void()> rang)
    : clock_(std::move(clock)), rang_(std::move(rang))
{
}

WireAlarm::~WireAlarm()
{
    if (clock_)
        clock_->disarm(this);
}

void WireAlarm::use_clock(std::shared_ptr<WireClock> clock)
{
    if (clock == clock_ || !clock)
        return;
    clock_->disarm(this);
    clock_ = std::move(clock);
    if (armed_)
        clock_->arm(this);
}

void WireAlarm::wake_at(qint64 steady_ns, qint64 slack_ns)
{
    due_ = steady_ns;
    slack_ = std::max<qint64>(slack_ns, 0);
    armed_ = true;
    clock_->arm(this);
}

void WireAlarm::stop()
{
    armed_ = false;
    clock_->disarm(this);
}
