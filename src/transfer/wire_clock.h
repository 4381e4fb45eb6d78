#pragma once
#include <QObject>
#include <QtGlobal>

class QSocketNotifier;

// A one-shot wake-up with nanosecond resolution for pacing a line. Qt's timers count
// whole milliseconds, while a byte at 115200 baud lasts 87 µs: the send waits on a
// timerfd under a socket notifier instead, so the event loop stays the only place the
// thread waits.
class WireClock : public QObject {
    Q_OBJECT
public:
    explicit WireClock(QObject* parent = nullptr);
    ~WireClock() override;
    WireClock(const WireClock&) = delete;
    WireClock& operator=(const WireClock&) = delete;

    // Steady-clock nanoseconds, the time base of wake_at.
    static qint64 now_ns();
    // Rings once at `steady_ns` (at once when that has passed); replaces any earlier call.
    void wake_at(qint64 steady_ns);
    void wake_after(qint64 ns) { wake_at(now_ns() + std::max<qint64>(ns, 0)); }
    void stop();
    bool armed() const { return armed_; }

signals:
    void rang();

private:
    void fired();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool armed_ = false;
};
