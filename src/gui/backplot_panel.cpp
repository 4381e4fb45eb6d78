/*
 * Builds the backplot's drawing surface and the panel that holds it. BackplotCanvas turns touch,
 * mouse and wheel input into pan, pinch and tap calls on the shared BackplotModel, and it repaints
 * whenever the model signals a change. It also passes its size to the model on each resize.
 * BackplotPanel sets the canvas in a box layout next to a grid of view, zoom and fit buttons that
 * call straight into the same model. Two labels under them show extents and run time, refreshed
 * from that same change signal. Both widgets hold the model by reference, so it has to outlive
 * them.
 */
#include "gui/backplot_panel.h"

#include "app/backplot_model.h"
#include "gui/touch_scaling.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

BackplotCanvas::BackplotCanvas(BackplotModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("BackplotCanvas"));
    setAccessibleName(QStringLiteral("Backplot"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt does not erase the background before painting, so each paint has to cover the whole
    // canvas itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(120, 90);
    keep_own_size(this);
    // qOverload picks the argument-free update(), so every model change schedules a repaint.
    connect(&model_, &BackplotModel::changed, this, qOverload<>(&QWidget::update));
}

void BackplotCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    painter_.paint(p, model_, touch_scale_of(window()));
}

void BackplotCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each resize hands the new size to the model, so its view stays matched to the canvas.
    model_.set_viewport(QSizeF(size()));
}

bool BackplotCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent*>(event));
        // Touch events are taken here and reported as accepted, so Qt does not also turn them into
        // mouse events, which would run the gesture a second time.
        return true;
    default: return QWidget::event(event);
    }
}

void BackplotCanvas::touch(QTouchEvent* event)
{
    event->accept();
    const auto& points = event->points();
    const auto time = static_cast<qint64>(event->timestamp());
    // A cancelled touch drops both the one-finger gesture and any pinch; nothing already panned or
    // zoomed is undone.
    if (event->type() == QEvent::TouchCancel) {
        gesture_.cancel();
        pinching_ = false;
        return;
    }
    // The fingers still on the glass.
    QList<QPointF> down;
    // A finger lifting in this very event is left out, so a pinch ends as soon as one of its two
    // fingers is released.
    for (const QEventPoint& p : points)
        if (p.state() != QEventPoint::Released)
            down.append(p.position());
    // Only the first two fingers count. The first event of a pinch just records distance and
    // centre and cancels the one-finger gesture, so that touch can end in neither a drag nor a
    // tap; later events zoom by the distance ratio and pan by the centre's move, e.g. fingers 100
    // apart that spread to 150 give pinch(1.5, centre).
    if (down.size() >= 2) {
        const QPointF centre = (down[0] + down[1]) / 2;
        const double distance = std::hypot(down[0].x() - down[1].x(), down[0].y() - down[1].y());
        if (!pinching_) {
            pinching_ = true;
            gesture_.cancel();
        } else {
            // Both distances must exceed one pixel, which keeps the ratio away from a division by
            // zero or a huge jump when the fingers nearly meet.
            if (pinch_distance_ > 1 && distance > 1)
                model_.pinch(distance / pinch_distance_, centre);
            model_.pan(centre - pinch_centre_);
        }
        pinch_distance_ = distance;
        pinch_centre_ = centre;
        return;
    }
    if (points.isEmpty())
        return;
    // With one finger, only the first point is tracked.
    const QPointF at = points.front().position();
    switch (event->type()) {
    case QEvent::TouchBegin:
        pinching_ = false;
        gesture_.press(at, time);
        last_ = at;
        break;
    case QEvent::TouchUpdate:
        if (pinching_) {
            last_ = at; // one finger left after a pinch: it drags on from here
            pinching_ = false;
            break;
        }
        gesture_.move(at, time);
        if (gesture_.panning()) {
            model_.pan(at - last_);
            last_ = at;
        }
        break;
    case QEvent::TouchEnd: {
        // The release still goes to the gesture so it finishes, but a touch that ended in a pinch
        // never reports a tap.
        const bool was_pinch = pinching_;
        pinching_ = false;
        const TouchGesture::Event e = gesture_.release(at, time);
        if (!was_pinch && (e == TouchGesture::Event::Tap || e == TouchGesture::Event::DoubleTap))
            tapped(gesture_.press_point());
        break;
    }
    default: break;
    }
}

void BackplotCanvas::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a gesture; other buttons do nothing on the plot.
    if (event->button() != Qt::LeftButton)
        return;
    gesture_.press(event->position(), static_cast<qint64>(event->timestamp()));
    last_ = event->position();
}

void BackplotCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with no button down (hover) are ignored.
    if (!gesture_.down())
        return;
    gesture_.move(event->position(), static_cast<qint64>(event->timestamp()));
    if (gesture_.panning()) {
        model_.pan(event->position() - last_);
        last_ = event->position();
    }
}

void BackplotCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !gesture_.down())
        return;
    const TouchGesture::Event e = gesture_.release(event->position(), static_cast<qint64>(event->timestamp()));
    if (e == TouchGesture::Event::Tap || e == TouchGesture::Event::DoubleTap)
        tapped(gesture_.press_point());
}

void BackplotCanvas::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units and zooms by 1.25 per notch: one notch up gives 1.25, one down
    // 0.8; a fine 60 gives 1.25^0.5, about 1.118. Sideways-only scrolling zooms nothing but is
    // still accepted, so it does not pass to the parent.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        model_.pinch(std::pow(1.25, steps), event->position());
    event->accept();
}

void BackplotCanvas::tapped(QPointF at)
{
    // Only a positive line is sent on, so a tap that lands off the path does not move the editor.
    if (const int line = model_.line_at(at); line > 0)
        emit line_tapped(line);
}

namespace {

// The object name is "Backplot" plus the accessible name with its spaces removed, e.g. "Zoom in"
// becomes "BackplotZoomin". The buttons have a fixed size and take no keyboard focus.
QPushButton* panel_button(QWidget* parent, const QString& caption, const QString& name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QStringLiteral("Backplot") + QString(name).remove(u' '));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(BackplotPanel::kButtonSize);
    QFont f = b->font();
    f.setPointSize(14);
    b->setFont(f);
    return b;
}

} // namespace

BackplotPanel::BackplotPanel(BackplotModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("BackplotPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#BackplotPanel { background: #2b2b2b; } QLabel { color: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 4);
    outer->setSpacing(4);

    auto* buttons = new QWidget(this);
    auto* grid = new QGridLayout(buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    views_ = new QButtonGroup(this);
    views_->setExclusive(true);
    // Each view button's id in the group is its PlotView value, which lets view_button and
    // refresh_texts find a button from a view; the model's current view starts checked.
    const PlotView views[] = {PlotView::Top, PlotView::Front, PlotView::Side, PlotView::Iso};
    for (int i = 0; i < 4; ++i) {
        const QString name = plot_view_name(views[i]);
        QPushButton* b = panel_button(buttons, name, name + QStringLiteral(" view"));
        b->setCheckable(true);
        b->setChecked(views[i] == model_.view());
        views_->addButton(b, static_cast<int>(views[i]));
        grid->addWidget(b, 0, i);
    }
    connect(views_, &QButtonGroup::idClicked, this, [this](int id) { model_.set_view(static_cast<PlotView>(id)); });
    // U+2212 is the typographic minus sign, matching the width of "+".
    zoom_out_ = panel_button(buttons, QStringLiteral("\u2212"), QStringLiteral("Zoom out"));
    zoom_in_ = panel_button(buttons, QStringLiteral("+"), QStringLiteral("Zoom in"));
    fit_ = panel_button(buttons, QStringLiteral("Fit"), QStringLiteral("Fit"));
    grid->addWidget(zoom_out_, 1, 0);
    grid->addWidget(zoom_in_, 1, 1);
    grid->addWidget(fit_, 1, 2);
    connect(zoom_in_, &QPushButton::clicked, &model_, &BackplotModel::zoom_in);
    connect(zoom_out_, &QPushButton::clicked, &model_, &BackplotModel::zoom_out);
    connect(fit_, &QPushButton::clicked, &model_, &BackplotModel::fit);

    canvas_ = new BackplotCanvas(model_, this);
    // The body layout starts with no parent and joins the outer layout further down; it starts
    // wide, with the buttons to the right of the canvas.
    body_ = new QBoxLayout(QBoxLayout::LeftToRight);
    body_->setSpacing(6);
    body_->addWidget(canvas_, 1);
    // The canvas gets stretch 1 and the buttons 0, so all spare room goes to the drawing.
    body_->addWidget(buttons, 0, Qt::AlignTop | Qt::AlignLeft);
    outer->addLayout(body_, 1);

    QFont small = font();
    small.setPointSize(11);
    extents_ = new QLabel(this);
    extents_->setObjectName(QStringLiteral("BackplotExtents"));
    extents_->setAccessibleName(QStringLiteral("Extents"));
    extents_->setFont(small);
    extents_->setWordWrap(true);
    run_time_ = new QLabel(this);
    run_time_->setObjectName(QStringLiteral("BackplotRunTime"));
    run_time_->setAccessibleName(QStringLiteral("Run time"));
    run_time_->setFont(small);
    outer->addWidget(extents_);
    outer->addWidget(run_time_);
    connect(&model_, &BackplotModel::changed, this, &BackplotPanel::refresh_texts);
    // Called once here so the labels and checked view are filled before the model's first change.
    refresh_texts();
}

QPushButton* BackplotPanel::view_button(PlotView view) const
{
    // Returns null if no button has that view's id.
    return qobject_cast<QPushButton*>(views_->button(static_cast<int>(view)));
}

void BackplotPanel::set_tall(bool tall)
{
    // Tall: the buttons above the drawing; wide: on its right.
    body_->setDirection(tall ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
}

void BackplotPanel::refresh_texts()
{
    // Keeps the checked button in step when the view changes by other means than these buttons.
    // setChecked does not emit idClicked, so this cannot loop back into set_view.
    if (QAbstractButton* b = views_->button(static_cast<int>(model_.view())); b && !b->isChecked())
        b->setChecked(true);
    const QString extents = model_.extents_text();
    // The labels are set only when their text differs, so model changes that leave the text alone
    // do not touch them or their accessible descriptions.
    if (extents_->text() != extents) {
        extents_->setText(extents);
        extents_->setAccessibleDescription(extents);
    }
    const QString run_time = model_.run_time_text();
    if (run_time_->text() != run_time) {
        run_time_->setText(run_time);
        run_time_->setAccessibleDescription(run_time);
    }
}
