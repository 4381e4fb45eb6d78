#include "gui/program_view.h"
#include "base/program_document.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
QFont editor_font()
{
    // Courier New when the machine has it, else Liberation Mono with the same metrics.
    const QString family = QFontDatabase::families().contains(QStringLiteral("Courier New"))
                               ? QStringLiteral("Courier New")
                               : QStringLiteral("Liberation Mono");
    QFont f(family);
    f.setPointSize(18);
    f.setStyleHint(QFont::Monospace);
    return f;
}
constexpr int side_margin = 10;
} // namespace

ProgramView::ProgramView(ProgramDocument& document, QWidget* parent) : QAbstractScrollArea(parent), document_(document)
{
    setFont(editor_font());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(&document_, &ProgramDocument::lines_changed, this, [this] {
        update_scroll_range();
        viewport()->update();
    });
    connect(&document_, &ProgramDocument::caret_moved, this, [this] {
        ensure_caret_visible();
        viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    update_scroll_range();
}

int ProgramView::line_height() const
{
    return fontMetrics().lineSpacing();
}

int ProgramView::visible_lines() const
{
    return std::max(1, viewport()->height() / line_height());
}

void ProgramView::update_scroll_range()
{
    verticalScrollBar()->setRange(0, std::max(0, document_.line_count() - visible_lines()));
    verticalScrollBar()->setPageStep(visible_lines());
}

void ProgramView::ensure_caret_visible()
{
    const int top = verticalScrollBar()->value();
    const int caret = document_.caret_line() - 1;
    if (caret < top)
        verticalScrollBar()->setValue(caret);
    else if (caret >= top + visible_lines())
        verticalScrollBar()->setValue(caret - visible_lines() + 1);
}

void ProgramView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
}

void ProgramView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int h = line_height();
    const int first = verticalScrollBar()->value() + 1;
    const int last = std::min(document_.line_count(), first + visible_lines());
    const int ascent = fontMetrics().ascent();
    for (int n = first; n <= last; ++n) {
        const int y = (n - first) * h;
        const bool selected = document_.has_selection() && n >= document_.selection_start_line() &&
                              n <= document_.selection_end_line();
        if (selected)
            painter.fillRect(0, y, viewport()->width(), h, palette().highlight());
        else if (n == document_.caret_line())
            painter.fillRect(0, y, viewport()->width(), h, palette().alternateBase());
        painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        painter.drawText(side_margin, y + ascent, document_.line_text(n));
    }
    // The caret: a 3-pixel bar at the start of its line.
    const int caret_row = document_.caret_line() - first;
    if (caret_row >= 0 && caret_row <= last - first + 1 && !document_.read_only())
        painter.fillRect(side_margin - 4, caret_row * h, 3, h, palette().text());
}

void ProgramView::mousePressEvent(QMouseEvent* event)
{
    if (!document_.read_only()) {
        const int line = verticalScrollBar()->value() + 1 + static_cast<int>(event->position().y()) / line_height();
        document_.set_caret(std::clamp(line, 1, std::max(1, document_.line_count())));
    }
    emit clicked();
}

void ProgramView::keyReleaseEvent(QKeyEvent* event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    emit key_released();
}
