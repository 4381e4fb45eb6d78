#pragma once
#include <QPointingDevice>
#include <QTest>

// One touchscreen for the whole test program. Qt keeps an input device registered
// until the program ends, so a device made per test would only pile up.
inline QPointingDevice* touch_screen()
{
    static QPointingDevice* const device = QTest::createTouchDevice();
    return device;
}
