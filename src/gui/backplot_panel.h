#pragma once
#include "app/backplot_painter.h"
#include "base/touch_gesture.h"

#include <QWidget>

class BackplotModel;
class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;
class QTouchEvent;

// The drawing itself. It paints what the model says and hands it the hand's moves: one
// finger (or the mouse) drags the picture, two fingers pinch to zoom, the wheel zooms
// at the pointer, and a tap on the path asks for that block in the editor.
class BackplotCanvas : public QWidget {
    Q_OBJECT
public:
    BackplotCanvas(BackplotModel& model, QWidget* parent);

    BackplotPainter& painter() { return painter_; }

signals:
    void line_tapped(int line);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void touch(QTouchEvent* event);
    void tapped(QPointF at);

    BackplotModel& model_;
    BackplotPainter painter_;
    TouchGesture gesture_;
    QPointF last_;          // the finger's or pointer's last place while dragging
    bool pinching_ = false; // two fingers down: no tap comes of this touch
    double pinch_distance_ = 0;
    QPointF pinch_centre_;
};

// The backplot beside the editor: the drawing, glove-sized buttons for the four views,
// zoom in, zoom out and fit, and under the drawing the path's extents and run time.
// Laid out tall (buttons over the drawing) or wide (buttons beside it).
class BackplotPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{56, 48};

    BackplotPanel(BackplotModel& model, QWidget* parent);

    BackplotCanvas* canvas() const { return canvas_; }
    QPushButton* view_button(PlotView view) const;
    QPushButton* zoom_in_button() const { return zoom_in_; }
    QPushButton* zoom_out_button() const { return zoom_out_; }
    QPushButton* fit_button() const { return fit_; }
    QLabel* extents_label() const { return extents_; }
    QLabel* run_time_label() const { return run_time_; }
    // Buttons over the drawing (true) or beside it.
    void set_tall(bool tall);

private:
    void refresh_texts();

    BackplotModel& model_;
    BackplotCanvas* canvas_ = nullptr;
    QBoxLayout* body_ = nullptr;
    QButtonGroup* views_ = nullptr;
    QPushButton* zoom_in_ = nullptr;
    QPushButton* zoom_out_ = nullptr;
    QPushButton* fit_ = nullptr;
    QLabel* extents_ = nullptr;
    QLabel* run_time_ = nullptr;
};
