#pragma once
#include "gui/mouse_gesture_input.h"
#include "gui/touch_pan_input.h"

#include <QListView>

// The file column's list. Rows are drawn by FileListDelegate from FileListModel. A
// finger pans the list with kinetic scrolling; taps, double taps, a long tap and a
// swipe to the right are told apart here and reported as signals, as are the mouse's
// clicks, double clicks and a click with Ctrl held. A mouse held still, dragged to the
// right or clicked with its right button does what a finger's long tap or swipe does:
// many panel PCs deliver touch as a mouse. The view changes no selection of its own:
// the browser decides, and the column shows its choice.
class FileListView : public QListView {
    Q_OBJECT
public:
    // How far a finger moves to the right, mostly level, to count as a swipe.
    static constexpr int kSwipeDistance = static_cast<int>(TouchGesture::kSwipeDistance);

    explicit FileListView(QWidget* parent);

    // The row under a point of the viewport, -1 for none.
    int row_at(QPoint at) const;

signals:
    // A click or tap on a row; ctrl when the left button came up with Ctrl held.
    void row_clicked(int row, bool ctrl);
    void double_clicked();
    void long_tapped(int row);
    void right_swiped(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void touch_released(const TouchPanInput::Release& release);

    TouchPanInput* touch_ = nullptr;
    MouseGestureInput* mouse_ = nullptr;
    int press_row_ = -1;
    QPoint mouse_press_;
    int mouse_row_ = -1;
    bool release_after_double_ = false;
};
