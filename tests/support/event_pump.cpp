#include "support/event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void pump_events_once()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pump_events_wait(int timeout_ms)
{
    if (timeout_ms <= 0) {
        pump_events_once();
        return;
    }
    // The timer guarantees the wait ends; whatever else arrives first ends it sooner.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(timeout_ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
