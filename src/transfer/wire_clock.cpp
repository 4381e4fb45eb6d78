#include "transfer/wire_clock.h"

#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

WireClock::WireClock(QObject* parent) : QObject(parent)
{
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("timerfd_create failed");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { fired(); });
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

void WireClock::wake_at(qint64 steady_ns)
{
    // A zero time would disarm the timer: a time already past rings at once instead.
    steady_ns = std::max<qint64>(steady_ns, 1);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(steady_ns / 1'000'000'000LL);
    due.it_value.tv_nsec = static_cast<long>(steady_ns % 1'000'000'000LL);
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
    armed_ = true;
}

void WireClock::stop()
{
    if (!armed_)
        return;
    itimerspec disarmed{};
    ::timerfd_settime(fd_, 0, &disarmed, nullptr);
    armed_ = false;
    // A ring already due stays unread otherwise and would wake the loop for nothing.
    uint64_t expirations = 0;
    while (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
}

void WireClock::fired()
{
    uint64_t expirations = 0;
    const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
    if (n != static_cast<ssize_t>(sizeof expirations) || !armed_)
        return;
    armed_ = false;
    emit rang();
}
