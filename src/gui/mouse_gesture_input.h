#pragma once
#include "base/touch_gesture.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>

// The left mouse button read with a finger's rules. Many panel PCs hand their touch
// screen on as a mouse, so a press held still becomes a long tap and a drag to the right
// a swipe, as they would with touch events. The owner forwards its mouse presses, moves
// and releases and acts on what the release ended as.
class MouseGestureInput : public QObject {
    Q_OBJECT
public:
    enum class End { Click, Dragged, LongTapped, RightSwipe };

    explicit MouseGestureInput(QObject* parent);

    void press(QPointF at);
    void move(QPointF at);
    End release(QPointF at);
    // Forgets the press (a double click took it over).
    void cancel();

    // Called while the button is still down, once the hold is long enough.
    std::function<void(QPointF at)> on_long_tap;

private:
    void hold();

    TouchGesture gesture_;
    QTimer hold_timer_;
    QElapsedTimer clock_;
    qint64 press_ms_ = 0;
    bool long_tapped_ = false;
};
