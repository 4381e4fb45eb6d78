#pragma once
#include "base/touch_gesture.h"

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>

class QEvent;
class QWidget;

// One finger on a scrolling viewport: a pan scrolls it with kinetic scrolling, fed by
// hand from the touch events so that taps stay taps; taps, double taps and a long tap
// are told apart and handed to the owner. The owner forwards its viewport's events.
class TouchPanInput : public QObject {
    Q_OBJECT
public:
    struct Release {
        QPointF at;
        QPointF from; // where the finger came down
        bool panned = false;
        TouchGesture::Event tap = TouchGesture::Event::None;
    };

    explicit TouchPanInput(QWidget* viewport);

    // Takes the viewport's touch events; false for any other event.
    bool handle(QEvent* event);
    // Ends a fling at once (e.g. when a swipe was taken as a command).
    void stop_scrolling();

    std::function<void(QPointF at)> on_press;
    std::function<void(const Release&)> on_release;
    std::function<void(QPointF at)> on_long_tap;

private:
    void long_tap();

    QWidget* viewport_;
    TouchGesture gesture_;
    QTimer long_tap_timer_;
    qint64 press_time_ = 0;
};

// A panel or list that scrolls when dragged anywhere, by finger or mouse, and keeps going
// after a flick. Unlike TouchPanInput it leaves taps to the controls inside: a press
// reaches its control at once, and a drag that follows takes it back.
void make_drag_scrollable(QWidget* viewport);
