/*
 * Feeds one finger's touch events from a viewport both to a TouchGesture, which tells taps, pans
 * and long taps apart, and by hand to the viewport's QScroller. A press starts a single-shot
 * long-tap timer, which is stopped once the gesture reports a pan, on release, or on cancel. A
 * release is gathered into a Release record for on_release. make_drag_scrollable instead lets
 * QScroller grab left-button drags by itself.
 */
#include "gui/touch_pan_input.h"

#include <QScroller>
#include <QScrollerProperties>
#include <QTouchEvent>
#include <QWidget>

TouchPanInput::TouchPanInput(QWidget* viewport) : QObject(viewport), viewport_(viewport)
{
    viewport->setAttribute(Qt::WA_AcceptTouchEvents);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties props = scroller->scrollerProperties();
    // With a near-zero drag start distance, the scroller moves as soon as moves are fed to it;
    // overshoot is off both ways, so content never bounces past its ends.
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.002);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(props);

    long_tap_timer_.setSingleShot(true);
    long_tap_timer_.setInterval(static_cast<int>(TouchGesture::kLongTapMs));
    connect(&long_tap_timer_, &QTimer::timeout, this, &TouchPanInput::long_tap);
}

void TouchPanInput::stop_scrolling()
{
    QScroller::scroller(viewport_)->stop();
}

bool TouchPanInput::handle(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: break;
    default: return false;
    }
    auto* touch = static_cast<QTouchEvent*>(event);
    // Accepting the TouchBegin is what makes Qt deliver the rest of the sequence to this viewport;
    // an event with no points is still accepted.
    touch->accept();
    if (touch->points().isEmpty())
        return true;
    // Only the first touch point is followed, and any other fingers are ignored.
    const QPointF at = touch->points().front().position();
    const auto time = static_cast<qint64>(touch->timestamp());
    QScroller* scroller = QScroller::scroller(viewport_);
    switch (event->type()) {
    case QEvent::TouchBegin:
        gesture_.press(at, time);
        press_time_ = time;
        if (on_press)
            on_press(at);
        scroller->handleInput(QScroller::InputPress, at, time);
        long_tap_timer_.start();
        break;
    case QEvent::TouchUpdate:
        if (gesture_.move(at, time) == TouchGesture::Event::PanStarted)
            long_tap_timer_.stop();
        // Moves reach the scroller only while the gesture reports panning, so the small wobble of
        // a tap does not scroll.
        if (gesture_.panning())
            scroller->handleInput(QScroller::InputMove, at, time);
        break;
    case QEvent::TouchEnd: {
        long_tap_timer_.stop();
        Release release;
        release.at = at;
        // The press point and the pan state are read before the gesture is told of the release.
        release.from = gesture_.press_point();
        release.panned = gesture_.panning();
        scroller->handleInput(QScroller::InputRelease, at, time);
        release.tap = gesture_.release(at, time);
        if (on_release)
            on_release(release);
        break;
    }
    default: // TouchCancel
        long_tap_timer_.stop();
        gesture_.cancel();
        scroller->stop();
        break;
    }
    return true;
}

// on_long_tap is called only when the gesture reports LongTap for the moment the timer marks, and
// it receives the press point rather than where the finger is now.
void TouchPanInput::long_tap()
{
    // The timer runs exactly the long-tap time from the press.
    if (gesture_.hold(press_time_ + TouchGesture::kLongTapMs) != TouchGesture::Event::LongTap)
        return;
    if (on_long_tap)
        on_long_tap(gesture_.press_point());
}

void make_drag_scrollable(QWidget* viewport)
{
    // The scroller takes left-button drags itself. With a zero press delay, a press reaches its
    // control at once. Horizontal overshoot is off, while vertical overshoot keeps the scroller's
    // setting, dragged with 0.2 resistance.
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties flick = scroller->scrollerProperties();
    flick.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.2);
    flick.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    flick.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(flick);
}
