/*
 * Turns press, move, release and hold calls into pan, tap, double-tap and long-tap events, keeping
 * state between calls. press starts each touch. hold reports a long tap only once kLongTapMs has
 * passed since press, so the caller has to call it again with later times.
 */
#include "base/touch_gesture.h"

#include <QLineF>
#include <cmath>

void TouchGesture::press(QPointF at, qint64 time_ms)
{
    down_ = true;
    panning_ = false;
    long_tapped_ = false;
    strayed_ = false;
    start_ = at;
    start_ms_ = time_ms;
}

TouchGesture::Event TouchGesture::move(QPointF at, qint64)
{
    if (!down_ || panning_ || long_tapped_)
        return Event::None;
    const double distance = QLineF(start_, at).length();
    // Straying as far as kHoldReach blocks the long tap, even while the finger is still within
    // slop of the start.
    if (distance >= kHoldReach)
        strayed_ = true;
    if (distance <= kSlop)
        return Event::None;
    panning_ = true;
    have_last_tap_ = false;
    return Event::PanStarted;
}

TouchGesture::Event TouchGesture::release(QPointF at, qint64 time_ms)
{
    if (!down_)
        return Event::None;
    down_ = false;
    if (panning_ || long_tapped_ || QLineF(start_, at).length() > kSlop) {
        have_last_tap_ = false;
        return Event::None;
    }
    const bool second = have_last_tap_ && time_ms - last_tap_ms_ <= kDoubleTapMs
                        && QLineF(last_tap_, at).length() <= kDoubleTapReach;
    if (second) {
        have_last_tap_ = false; // a third tap starts afresh
        return Event::DoubleTap;
    }
    have_last_tap_ = true;
    last_tap_ = at;
    last_tap_ms_ = time_ms;
    return Event::Tap;
}

TouchGesture::Event TouchGesture::hold(qint64 time_ms)
{
    if (!down_ || panning_ || long_tapped_ || strayed_ || time_ms - start_ms_ < kLongTapMs)
        return Event::None;
    long_tapped_ = true;
    have_last_tap_ = false;
    return Event::LongTap;
}

bool TouchGesture::right_swipe(QPointF from, QPointF to)
{
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    // The swipe must also be mostly flat: with dx 100, dy 40 passes (80 < 100) and dy 60 fails
    // (120).
    return dx >= kSwipeDistance && std::abs(dy) * 2 < dx;
}
