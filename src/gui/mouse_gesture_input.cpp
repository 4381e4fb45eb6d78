/*
 * Reads the left mouse button as a finger would: each press, move and release feeds a TouchGesture
 * stamped by one running clock. A single-shot timer armed on press fires after the long-tap time
 * and, if the gesture still counts as a long tap, marks it and calls on_long_tap while the button
 * is down. Release stops the timer and decides how the press ended.
 */
#include "gui/mouse_gesture_input.h"

MouseGestureInput::MouseGestureInput(QObject* parent) : QObject(parent)
{
    clock_.start();
    hold_timer_.setSingleShot(true);
    hold_timer_.setInterval(static_cast<int>(TouchGesture::kLongTapMs));
    connect(&hold_timer_, &QTimer::timeout, this, &MouseGestureInput::hold);
}

void MouseGestureInput::press(QPointF at)
{
    press_ms_ = clock_.elapsed();
    long_tapped_ = false;
    gesture_.press(at, press_ms_);
    hold_timer_.start();
}

void MouseGestureInput::move(QPointF at)
{
    if (!gesture_.down())
        return;
    gesture_.move(at, clock_.elapsed());
}

MouseGestureInput::End MouseGestureInput::release(QPointF at)
{
    hold_timer_.stop();
    // With no press recorded, as after cancel(), a release ends as a plain click.
    if (!gesture_.down())
        return End::Click;
    gesture_.move(at, clock_.elapsed()); // a release may come without moves before it
    const bool panned = gesture_.panning();
    const QPointF from = gesture_.press_point();
    gesture_.cancel();
    // A long tap wins over a swipe or a drag, since on_long_tap may already have run for this
    // press.
    if (long_tapped_)
        return End::LongTapped;
    if (TouchGesture::right_swipe(from, at))
        return End::RightSwipe;
    return panned ? End::Dragged : End::Click;
}

void MouseGestureInput::cancel()
{
    hold_timer_.stop();
    gesture_.cancel();
}

void MouseGestureInput::hold()
{
    // The timer runs exactly the hold time from the press.
    if (gesture_.hold(press_ms_ + TouchGesture::kLongTapMs) != TouchGesture::Event::LongTap)
        return;
    long_tapped_ = true;
    if (on_long_tap)
        on_long_tap(gesture_.press_point());
}
