#pragma once
#include <QPointF>

// Tells a finger's (or a mouse button's) taps from its pans: a press that moves further
// than the slop pans; one that stays put is a tap, or a double tap when it follows a tap
// closely in time and place; one held within the hold reach long enough is a long tap.
// The view feeds it the points and a timer for the long tap, and acts on what comes back.
// Many panel PCs hand a touch on as a mouse press, so both go through the same rules.
class TouchGesture {
public:
    enum class Event { None, PanStarted, Tap, DoubleTap, LongTap };

    static constexpr qint64 kLongTapMs = 600;
    static constexpr qint64 kDoubleTapMs = 400;
    static constexpr double kSlop = 12;       // a gloved finger wobbles
    static constexpr double kDoubleTapReach = 30;
    static constexpr double kHoldReach = 10;  // a hold that strays this far is no hold
    // A swipe to the right: at least this far, and at most half as far up or down.
    static constexpr double kSwipeDistance = 60;

    static bool right_swipe(QPointF from, QPointF to);

    void press(QPointF at, qint64 time_ms);
    // PanStarted the first time the finger leaves the slop.
    Event move(QPointF at, qint64 time_ms);
    // Tap or DoubleTap when the press neither panned nor became a long tap.
    Event release(QPointF at, qint64 time_ms);
    // The long-tap timer: LongTap once, while the finger stays down and still.
    Event hold(qint64 time_ms);
    void cancel() { down_ = false; }

    bool down() const { return down_; }
    bool panning() const { return panning_; }
    QPointF press_point() const { return start_; }

private:
    bool down_ = false;
    bool panning_ = false;
    bool long_tapped_ = false;
    bool strayed_ = false; // left the hold reach
    QPointF start_;
    qint64 start_ms_ = 0;
    bool have_last_tap_ = false;
    QPointF last_tap_;
    qint64 last_tap_ms_ = 0;
};
