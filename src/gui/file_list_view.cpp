#include "gui/file_list_view.h"

#include <QLineF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QTouchEvent>
#include <cmath>
#include <utility>

FileListView::FileListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("FilesListView"));
    setAccessibleName(QStringLiteral("Files"));
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is 55 high: the view lays out many thousand rows without asking each.
    setUniformItemSizes(true);
    setMouseTracking(false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);

    // Kinetic scrolling, fed by hand from the touch events so that taps stay taps.
    QScroller* scroller = QScroller::scroller(viewport());
    QScrollerProperties props = scroller->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.002);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(props);

    long_tap_timer_.setSingleShot(true);
    long_tap_timer_.setInterval(static_cast<int>(TouchGesture::kLongTapMs));
    connect(&long_tap_timer_, &QTimer::timeout, this, &FileListView::long_tap);
}

int FileListView::row_at(QPoint at) const
{
    const QModelIndex index = indexAt(at);
    return index.isValid() ? index.row() : -1;
}

bool FileListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch_event(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QListView::viewportEvent(event);
    }
}

void FileListView::touch_event(QTouchEvent* event)
{
    event->accept();
    if (event->points().isEmpty())
        return;
    const QPointF at = event->points().front().position();
    const auto time = static_cast<qint64>(event->timestamp());
    QScroller* scroller = QScroller::scroller(viewport());
    switch (event->type()) {
    case QEvent::TouchBegin:
        gesture_.press(at, time);
        press_time_ = time;
        press_row_ = row_at(at.toPoint());
        scroller->handleInput(QScroller::InputPress, at, time);
        long_tap_timer_.start();
        break;
    case QEvent::TouchUpdate:
        if (gesture_.move(at, time) == TouchGesture::Event::PanStarted)
            long_tap_timer_.stop();
        if (gesture_.panning())
            scroller->handleInput(QScroller::InputMove, at, time);
        break;
    case QEvent::TouchEnd: {
        long_tap_timer_.stop();
        const QPointF from = gesture_.press_point();
        const bool panned = gesture_.panning();
        scroller->handleInput(QScroller::InputRelease, at, time);
        const TouchGesture::Event tap = gesture_.release(at, time);
        if (panned) {
            const double dx = at.x() - from.x();
            const double dy = at.y() - from.y();
            if (dx >= kSwipeDistance && std::abs(dy) * 2 < dx) {
                scroller->stop();
                emit right_swiped(press_row_);
            }
            break;
        }
        if (tap == TouchGesture::Event::Tap) {
            if (press_row_ >= 0)
                emit row_clicked(press_row_, false);
        } else if (tap == TouchGesture::Event::DoubleTap) {
            emit double_clicked();
        }
        break;
    }
    case QEvent::TouchCancel:
        long_tap_timer_.stop();
        gesture_.cancel();
        scroller->stop();
        break;
    default: break;
    }
}

void FileListView::long_tap()
{
    // The timer runs exactly the long-tap time from the press.
    if (gesture_.hold(press_time_ + TouchGesture::kLongTapMs) != TouchGesture::Event::LongTap)
        return;
    if (press_row_ >= 0)
        emit long_tapped(press_row_);
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    // The browser chooses the selection; the view only reports where the press was.
    release_after_double_ = false;
    mouse_press_ = event->position().toPoint();
    mouse_row_ = event->button() == Qt::LeftButton ? row_at(mouse_press_) : -1;
    event->accept();
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The release that ends a double click is no new click: the first click may have
    // rebuilt the list, and this one would land on a row of the new folder.
    if (release_after_double_)
        return;
    const int row = row_at(event->position().toPoint());
    if (row < 0 || row != mouse_row_)
        return;
    emit row_clicked(row, event->modifiers().testFlag(Qt::ControlModifier));
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    release_after_double_ = true;
    emit double_clicked();
}
