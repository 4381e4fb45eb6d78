#include "gui/file_list_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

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
    touch_ = new TouchPanInput(viewport());
    touch_->on_press = [this](QPointF at) { press_row_ = row_at(at.toPoint()); };
    touch_->on_release = [this](const TouchPanInput::Release& r) { touch_released(r); };
    touch_->on_long_tap = [this](QPointF) {
        if (press_row_ >= 0)
            emit long_tapped(press_row_);
    };
    mouse_ = new MouseGestureInput(this);
    mouse_->on_long_tap = [this](QPointF) {
        if (mouse_row_ >= 0)
            emit long_tapped(mouse_row_);
    };
}

int FileListView::row_at(QPoint at) const
{
    const QModelIndex index = indexAt(at);
    return index.isValid() ? index.row() : -1;
}

bool FileListView::viewportEvent(QEvent* event)
{
    // Events come while the base class is still being set up, before touch_ exists.
    return (touch_ && touch_->handle(event)) || QListView::viewportEvent(event);
}

void FileListView::touch_released(const TouchPanInput::Release& r)
{
    if (r.panned) {
        if (TouchGesture::right_swipe(r.from, r.at)) {
            touch_->stop_scrolling();
            emit right_swiped(press_row_);
        }
        return;
    }
    if (r.tap == TouchGesture::Event::Tap) {
        if (press_row_ >= 0)
            emit row_clicked(press_row_, false);
    } else if (r.tap == TouchGesture::Event::DoubleTap) {
        emit double_clicked();
    }
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    // The browser chooses the selection; the view only reports where the press was.
    release_after_double_ = false;
    mouse_press_ = event->position().toPoint();
    mouse_row_ = event->button() == Qt::LeftButton ? row_at(mouse_press_) : -1;
    if (event->button() == Qt::LeftButton)
        mouse_->press(event->position());
    event->accept();
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mouse_->move(event->position());
    event->accept();
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const MouseGestureInput::End end = mouse_->release(event->position());
    // The release that ends a double click is no new click: the first click may have
    // rebuilt the list, and this one would land on a row of the new folder.
    if (release_after_double_ || end == MouseGestureInput::End::LongTapped)
        return;
    if (end == MouseGestureInput::End::RightSwipe) {
        emit right_swiped(mouse_row_);
        return;
    }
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
    mouse_->cancel();
    emit double_clicked();
}

void FileListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button (or the menu key) offers what a long tap offers.
    event->accept();
    const int row = event->reason() == QContextMenuEvent::Mouse ? row_at(event->pos()) : currentIndex().row();
    if (row >= 0)
        emit long_tapped(row);
}
