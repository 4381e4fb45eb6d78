/*
 * A scrolling text editor widget that draws and hit-tests only the lines in view. All editing goes
 * through ProgramEditor, and the document's signals drive repaints. Keys are dispatched first to
 * navigation_key() and then to editing_key(). The mouse and touch input reach the editor through
 * press, move and release handlers, and both a long tap and a held button open one shared
 * TouchMenu. Geometry helpers turn 1-based line numbers and column indices into viewport pixels
 * and back. update_scroll_ranges() keeps both scroll bars in line with the line count, the covered
 * bottom and the widest line in sight. Caret and text changes are reported to accessibility using
 * flat document offsets.
 */
#include "gui/program_view.h"

#include "base/document_offsets.h"
#include "base/program_document.h"
#include "gui/program_view_accessible.h"
#include "gui/touch_menu.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <utility>

namespace {

QFont editor_font()
{
    // Courier New when the machine has it, else Liberation Mono with the same metrics.
    const QString family = QFontDatabase::families().contains(QStringLiteral("Courier New"))
                               ? QStringLiteral("Courier New")
                               : QStringLiteral("Liberation Mono");
    QFont f(family);
    // A fixed point size, and the monospace style hint lets font matching prefer a fixed-pitch
    // face.
    f.setPointSize(18);
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Pixels of blank space left of the text; it is added in every conversion between columns and x.
constexpr int side_margin = 10;
// Caret width in pixels; caret_rect() starts it one pixel left of the character's edge, so it
// straddles the boundary.
constexpr int caret_width = 3;

} // namespace

ProgramView::ProgramView(ProgramDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), document_(document), editor_(document)
{
    // Before anything below asks Qt for this widget's accessible interface.
    install_program_view_accessibility();
    setFont(editor_font());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAccessibleName(QStringLiteral("Program"));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);

    // The touch handler sees viewport events before the scroll area does, as viewportEvent()
    // shows.
    touch_ = new TouchPanInput(viewport());
    touch_->on_press = [this](QPointF) { setFocus(Qt::OtherFocusReason); };
    touch_->on_release = [this](const TouchPanInput::Release& r) { touch_released(r); };
    touch_->on_long_tap = [this](QPointF at) { long_tap(at.toPoint()); };
    mouse_ = new MouseGestureInput(this);
    // The flag is cleared so the release that follows a hold is not treated as the end of a
    // selection drag.
    mouse_->on_long_tap = [this](QPointF at) {
        mouse_selecting_ = false;
        long_tap(at.toPoint());
    };

    menu_ = new TouchMenu(this);
    menu_->setObjectName(QStringLiteral("EditorTouchMenu"));
    menu_->add(QStringLiteral("Copy"), [this] { copy(); });
    // Copy changes no text, so only Cut and Paste announce a change.
    menu_->add(QStringLiteral("Cut"), [this] {
        cut();
        emit changed_by_touch();
    });
    menu_->add(QStringLiteral("Paste"), [this] {
        paste();
        emit changed_by_touch();
    });
    menu_->add(QStringLiteral("Select All"), [this] { editor_.select_all(); });
    menu_->add(QStringLiteral("Find..."), [this] { emit find_requested(); });
    menu_->add(QStringLiteral("Go to Line..."), [this] { emit go_to_line_requested(); });

    connect(&document_, &ProgramDocument::lines_changed, this, [this] {
        update_scroll_ranges();
        viewport()->update();
        notify_accessibility_of_text();
    });
    connect(&document_, &ProgramDocument::read_only_changed, viewport(), [this] { viewport()->update(); });
    connect(&editor_, &ProgramEditor::cursor_changed, this, &ProgramView::caret_or_selection_changed);
    // The horizontal range depends on which lines are in sight, so it is recomputed on every
    // vertical scroll.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        update_scroll_ranges();
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    // Sets the initial ranges, because no signal has fired yet.
    update_scroll_ranges();
}

ProgramView::~ProgramView() = default;

int ProgramView::line_height() const
{
    return fontMetrics().lineSpacing();
}

int ProgramView::first_visible_line() const
{
    // Lines are 1-based, and a partly hidden top line counts as visible. With a line height of 20
    // and a scroll value of 45, the first visible line is 45 / 20 + 1 = 3.
    return verticalScrollBar()->value() / line_height() + 1;
}

int ProgramView::visible_line_count() const
{
    // At least 1, so page moves still advance when the viewport is shorter than a line.
    return std::max(1, viewport()->height() / line_height());
}

int ProgramView::text_x(const QString& line, int column) const
{
    // The pixel width of the first column characters; a column at or past the end measures the
    // whole line.
    return fontMetrics().horizontalAdvance(line.left(column));
}

int ProgramView::column_at_x(const QString& line, int x) const
{
    // The first column whose left edge lies past x, less one, rounded to the nearer edge.
    int lo = 0;
    int hi = static_cast<int>(line.size());
    while (lo < hi) {
        // Rounding mid up lets lo = mid always make progress, so the search ends. For "AB" at 10
        // pixels per character and x = 14, the search ends with lo = 1.
        const int mid = (lo + hi + 1) / 2;
        if (text_x(line, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo < line.size()) {
        const int left = text_x(line, lo);
        const int right = text_x(line, lo + 1);
        // Continuing the example, left is 10 and right is 20. For x = 14, 4 is not more than 6, so
        // column 1 is kept; for x = 16, 6 is more than 4, so the column becomes 2. A negative x
        // stays at column 0.
        if (x - left > right - x)
            ++lo;
    }
    return lo;
}

TextPos ProgramView::position_at(QPoint p) const
{
    const int line = (p.y() + verticalScrollBar()->value()) / line_height() + 1;
    const TextPos at = editor_.clamp(TextPos{line, 0});
    const int x = p.x() + horizontalScrollBar()->value() - side_margin;
    return TextPos{at.line, column_at_x(editor_.line(at.line), x)};
}

QRect ProgramView::character_rect(TextPos pos) const
{
    const QString line = editor_.line(pos.line);
    const int x0 = text_x(line, pos.column);
    // Past the end of a line, the rectangle takes the width of a space, so the caret there still
    // has a visible cell.
    const int x1 = pos.column < line.size() ? text_x(line, pos.column + 1) : x0 + fontMetrics().horizontalAdvance(u' ');
    const int y = (pos.line - 1) * line_height() - verticalScrollBar()->value();
    return QRect(side_margin + x0 - horizontalScrollBar()->value(), y, x1 - x0, line_height());
}

QRect ProgramView::caret_rect() const
{
    const QRect c = character_rect(editor_.caret());
    return QRect(c.x() - 1, c.y(), caret_width, c.height());
}

void ProgramView::update_scroll_ranges()
{
    const int h = line_height();
    QScrollBar* v = verticalScrollBar();
    v->setSingleStep(h);
    // One line less than the viewport, so a line stays on screen across a page step.
    v->setPageStep(std::max(h, viewport()->height() - h));
    // The sum is computed in 64 bits so that many lines times the line height cannot overflow an
    // int before the clamp. The extra half line and covered_bottom_ let the last line scroll above
    // the keyboard. For example, 100 lines of 20 pixels in a 400-pixel viewport give a maximum of
    // 1610.
    const qint64 content = static_cast<qint64>(editor_.line_count()) * h + covered_bottom_;
    v->setRange(0, static_cast<int>(std::clamp<qint64>(content - viewport()->height() + h / 2, 0, INT_MAX)));

    // Only the lines in sight are measured: a program's longest line is never searched for.
    int widest = text_x(editor_.line(editor_.caret().line), static_cast<int>(editor_.line(editor_.caret().line).size()));
    const int first = first_visible_line();
    // One line past a full viewport is measured, which covers a partly shown bottom line.
    const int last = std::min(editor_.line_count(), first + visible_line_count());
    for (int n = first; n <= last; ++n) {
        const QString line = editor_.line(n);
        widest = std::max(widest, text_x(line, static_cast<int>(line.size())));
    }
    QScrollBar* hbar = horizontalScrollBar();
    hbar->setSingleStep(fontMetrics().horizontalAdvance(u'M'));
    hbar->setPageStep(std::max(1, viewport()->width() / 2));
    // Room for both margins and the caret, so a caret at the end of the widest line can be
    // scrolled fully into view.
    hbar->setRange(0, std::max(0, widest + 2 * side_margin + caret_width - viewport()->width()));
}

void ProgramView::scroll_to(TextPos pos)
{
    const int h = line_height();
    QScrollBar* v = verticalScrollBar();
    const int y = (pos.line - 1) * h;
    if (y < v->value())
        v->setValue(y);
    else if (y + h > v->value() + uncovered_height()) {
        // After covered_bottom_ grows, the old maximum may be below the value needed here, and
        // setValue would otherwise clamp to it.
        update_scroll_ranges(); // the range may have to grow first
        v->setValue(y + h - uncovered_height());
    }
    // Called again after the vertical move, because the lines in sight, and so the horizontal
    // range, may have changed.
    update_scroll_ranges();
    const QString line = editor_.line(pos.line);
    const int x = text_x(line, pos.column) + side_margin;
    QScrollBar* hbar = horizontalScrollBar();
    // Scrolls only when the caret lies outside the view, keeping a margin on each side; otherwise
    // the horizontal position is left alone.
    if (x - side_margin < hbar->value())
        hbar->setValue(x - side_margin);
    else if (x + caret_width + side_margin > hbar->value() + viewport()->width())
        hbar->setValue(x + caret_width + side_margin - viewport()->width());
}

int ProgramView::uncovered_height() const
{
    // Never less than one line, so scroll_to() still has a target when the keyboard covers almost
    // everything.
    return std::max(line_height(), viewport()->height() - covered_bottom_);
}

void ProgramView::set_covered_bottom(int pixels)
{
    // Negative values count as nothing covered; an unchanged value returns early and does not
    // scroll the caret.
    pixels = std::max(0, pixels);
    if (pixels == covered_bottom_)
        return;
    covered_bottom_ = pixels;
    update_scroll_ranges();
    ensure_caret_visible();
}

void ProgramView::ensure_caret_visible()
{
    scroll_to(editor_.caret());
}

void ProgramView::caret_or_selection_changed()
{
    ensure_caret_visible();
    viewport()->update();
    if (QAccessible::isActive()) {
        // Accessibility clients receive the caret as a flat offset into the document text, not as
        // a line and column.
        QAccessibleTextCursorEvent event(this, static_cast<int>(program_view_offsets(this).offset_of(editor_.caret())));
        QAccessible::updateAccessibility(&event);
    }
}

void ProgramView::notify_accessibility_of_text()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::TextUpdated);
    QAccessible::updateAccessibility(&event);
}

void ProgramView::resizeEvent(QResizeEvent* event)
{
    // A caret in sight stays in sight when the view shrinks (the keyboard came up).
    const int old_height = viewport()->height() - (event->size().height() - event->oldSize().height());
    const int caret_y = (editor_.caret().line - 1) * line_height() - verticalScrollBar()->value();
    // An invalid old size means there was no earlier layout, so no caret was in sight before.
    const bool caret_seen = event->oldSize().isValid() && caret_y >= 0
                            && caret_y + line_height() <= old_height - covered_bottom_;
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_ranges();
    if (caret_seen)
        ensure_caret_visible();
}

void ProgramView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const int h = line_height();
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int first = top / h + 1;
    // One extra line is painted for the partly shown bottom line.
    const int last = std::min(editor_.line_count(), first + viewport()->height() / h + 1);
    const int ascent = fontMetrics().ascent();
    const auto selection = editor_.selection();
    const TextPos caret = editor_.caret();
    const bool locked = document_.read_only();
    // The selection stays visible when the editor has no focus: a touch on a button
    // must not hide what the operator chose.
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlighted_text = pal.color(QPalette::Active, QPalette::HighlightedText);

    for (int n = first; n <= last; ++n) {
        const int y = (n - 1) * h - top;
        const QString text = editor_.line(n);
        if (n == caret.line)
            painter.fillRect(0, y, viewport()->width(), h, pal.alternateBase());
        const int x = side_margin - left;
        painter.setPen(pal.text().color());
        painter.drawText(x, y + ascent, text);
        if (selection && n >= selection->start.line && n <= selection->end.line) {
            const int c0 = n == selection->start.line ? selection->start.column : 0;
            const int c1 = n == selection->end.line ? selection->end.column : static_cast<int>(text.size());
            const int x0 = text_x(text, c0);
            int x1 = text_x(text, c1);
            if (n != selection->end.line)
                x1 += fontMetrics().horizontalAdvance(u' '); // the line break is selected too
            // The band is filled first, then the same text is drawn again clipped to the band in
            // the highlight text colour, so the characters inside the selection change colour
            // while those outside do not.
            const QRect band(x + x0, y, x1 - x0, h);
            painter.fillRect(band, highlight);
            painter.save();
            painter.setClipRect(band);
            painter.setPen(highlighted_text);
            painter.drawText(x, y + ascent, text);
            painter.restore();
        }
    }
    // No caret is drawn while the document is read-only, or when the caret line is scrolled out of
    // view.
    if (!locked && caret.line >= first && caret.line <= last)
        painter.fillRect(caret_rect(), pal.text());
}

bool ProgramView::navigation_key(QKeyEvent* event)
{
    using Move = ProgramEditor::Move;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    Move how;
    switch (event->key()) {
    case Qt::Key_Left: how = Move::Left; break;
    case Qt::Key_Right: how = Move::Right; break;
    case Qt::Key_Up: how = Move::Up; break;
    case Qt::Key_Down: how = Move::Down; break;
    case Qt::Key_PageUp: how = Move::PageUp; break;
    case Qt::Key_PageDown: how = Move::PageDown; break;
    case Qt::Key_Home: how = ctrl ? Move::DocumentStart : Move::LineStart; break;
    case Qt::Key_End: how = ctrl ? Move::DocumentEnd : Move::LineEnd; break;
    default: return false;
    }
    if (document_.read_only()) {
        // A transfer owns the caret; the operator may still look around.
        QScrollBar* v = verticalScrollBar();
        // Only paging and the jumps to the document's ends scroll. Arrows, Home and End still
        // return true, so they are consumed and never reach editing_key().
        switch (how) {
        case Move::PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Move::PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Move::DocumentStart: v->setValue(v->minimum()); break;
        case Move::DocumentEnd: v->setValue(v->maximum()); break;
        default: break;
        }
        return true;
    }
    // The visible line count sets how far a page move goes.
    editor_.move(how, shift, visible_line_count());
    return true;
}

bool ProgramView::editing_key(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        editor_.select_all();
        return true;
    }
    // A shifted Undo is excluded here so that Ctrl+Shift+Z reaches the redo check below.
    if (event->matches(QKeySequence::Undo) && !(event->modifiers() & Qt::ShiftModifier)) {
        editor_.undo();
        return true;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Both habits of redo, whatever the desktop's own binding is.
    if (event->matches(QKeySequence::Redo) || (control && event->key() == Qt::Key_Y)
        || (control && shift && event->key() == Qt::Key_Z)) {
        editor_.redo();
        return true;
    }
    if (event->matches(QKeySequence::Find)) {
        emit find_requested();
        return true;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_G) {
        emit go_to_line_requested();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Backspace: editor_.backspace(); return true;
    case Qt::Key_Delete: editor_.delete_forward(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: editor_.new_line(); return true;
    default: break;
    }
    const QString text = event->text();
    // Only text without Ctrl and with a printable first character is typed, so control characters
    // and unmatched shortcuts fall through to the base class.
    if (!ctrl && !text.isEmpty() && text.at(0).isPrint()) {
        editor_.type_text(text);
        return true;
    }
    return false;
}

void ProgramView::keyPressEvent(QKeyEvent* event)
{
    // navigation_key() runs first; editing_key() sees only keys that it did not take.
    if (navigation_key(event) || editing_key(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ProgramView::keyReleaseEvent(QKeyEvent* event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    if (event->key() != Qt::Key_Escape)
        emit key_released();
    // Ignored after handling, so the release also propagates to the parent widgets.
    event->ignore(); // the window sees key releases too (Escape)
}

void ProgramView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is inserted; pre-edit composition from the input method is not shown.
    if (!event->commitString().isEmpty()) {
        editor_.type_text(event->commitString());
        emit changed_by_touch();
    }
    event->accept();
}

QVariant ProgramView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    // The input method is disabled while the document is read-only.
    case Qt::ImEnabled: return !document_.read_only();
    // The caret is reported in widget coordinates, because it is computed in viewport coordinates.
    case Qt::ImCursorRectangle: return QRectF(caret_rect().translated(viewport()->pos()));
    case Qt::ImHints: return int(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhMultiLine);
    case Qt::ImCursorPosition: return editor_.caret().column;
    case Qt::ImSurroundingText: return editor_.line(editor_.caret().line);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ProgramView::copy()
{
    const QString text = editor_.selected_text();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void ProgramView::cut()
{
    // An empty optional means there was nothing to cut, and the clipboard keeps its contents.
    if (const auto text = editor_.cut())
        QApplication::clipboard()->setText(*text);
}

void ProgramView::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        editor_.insert_text(text);
}

void ProgramView::mousePressEvent(QMouseEvent* event)
{
    // Any button takes focus, but only the left button goes on to place the caret or start a
    // gesture.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    mouse_press_at_ = event->position().toPoint();
    mouse_dragged_ = false;
    // While read-only no drag selects, although the gesture tracker still sees the press so a hold
    // can open the menu.
    mouse_selecting_ = !document_.read_only();
    mouse_->press(event->position());
    const TextPos at = position_at(mouse_press_at_);
    const auto selection = editor_.selection();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A press on the selection keeps it until the release: held, it asks for Copy.
    mouse_in_selection_ = !shift && selection && selection->start <= at && at < selection->end;
    if (mouse_selecting_ && !mouse_in_selection_)
        editor_.set_caret(at, shift);
}

void ProgramView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    mouse_->move(event->position());
    if (!mouse_selecting_)
        return;
    const QPoint at = event->position().toPoint();
    // Small movements are ignored until the drag distance is exceeded; after that every move
    // extends the selection.
    if ((at - mouse_press_at_).manhattanLength() < QApplication::startDragDistance() && !mouse_dragged_)
        return;
    // A deferred press inside a selection becomes the anchor once the press turns into a drag.
    if (std::exchange(mouse_in_selection_, false))
        editor_.set_caret(position_at(mouse_press_at_));
    mouse_dragged_ = true;
    editor_.set_caret(position_at(at), true);
}

void ProgramView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool selecting = std::exchange(mouse_selecting_, false);
    // A hold opened the menu; it leaves the caret and the selection as they were.
    if (mouse_->release(event->position()) == MouseGestureInput::End::LongTapped)
        return;
    // A click inside a selection, with no drag, collapses the selection to the press point only
    // now.
    if (selecting && std::exchange(mouse_in_selection_, false))
        editor_.set_caret(position_at(mouse_press_at_));
    // A drag chose a selection; only a click chooses a place.
    if (!mouse_dragged_)
        emit clicked();
}

void ProgramView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The tracker is cancelled so the second press of a double click cannot end as a hold that
    // opens the menu.
    mouse_->cancel();
    if (event->button() == Qt::LeftButton && !document_.read_only())
        editor_.select_word_at(position_at(event->position().toPoint()));
}

void ProgramView::contextMenuEvent(QContextMenuEvent* event)
{
    // The event position is in this widget's coordinates; open_menu() expects viewport
    // coordinates.
    open_menu(viewport()->mapFrom(this, event->pos()));
}

void ProgramView::open_menu(QPoint viewport_point)
{
    const bool locked = document_.read_only();
    const bool selected = editor_.selection().has_value();
    // Select All, Find and Go to Line are never disabled here.
    menu_->set_enabled(QStringLiteral("Copy"), selected);
    menu_->set_enabled(QStringLiteral("Cut"), selected && !locked);
    menu_->set_enabled(QStringLiteral("Paste"), !locked && !QApplication::clipboard()->text().isEmpty());
    menu_->popup_at(viewport()->mapToGlobal(viewport_point));
}

bool ProgramView::event(QEvent* event)
{
    // The editor's keys stay with the editor: Tab types nothing and moves no focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste)
            || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool ProgramView::viewportEvent(QEvent* event)
{
    // Events come while the base class is still being set up, before touch_ exists.
    return (touch_ && touch_->handle(event)) || QAbstractScrollArea::viewportEvent(event);
}

void ProgramView::touch_released(const TouchPanInput::Release& r)
{
    // A pan, or any touch while read-only, leaves the caret and the selection alone; only a plain
    // tap is still reported.
    if (r.panned || document_.read_only()) {
        if (r.tap == TouchGesture::Event::Tap)
            emit clicked(); // the rule ignores it while locked
        return;
    }
    if (r.tap == TouchGesture::Event::Tap) {
        editor_.set_caret(position_at(r.at.toPoint()));
        emit clicked();
    } else if (r.tap == TouchGesture::Event::DoubleTap) {
        // Long taps do not arrive here; they reach long_tap() through their own callback.
        editor_.select_word_at(position_at(r.at.toPoint()));
    }
}

void ProgramView::long_tap(QPoint at)
{
    // An existing selection is kept so Copy and Cut act on it; without one the caret moves to the
    // point, so Paste inserts there.
    if (!document_.read_only() && !editor_.selection())
        editor_.set_caret(position_at(at));
    open_menu(at);
}
