/*
 * Builds a pop-up frame of large entry buttons stacked with no gaps in a vertical layout. add()
 * creates each entry, names it from its caption and wires its click to hide the menu and then run
 * the action. entry() and set_enabled() find entries later by the caption text before any tab.
 * popup_at() sizes the frame to its entries and shifts it so that it lies inside the screen's
 * available area.
 */
#include "gui/touch_menu.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

// A menu entry: its caption on the left, a key hint on the right.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(const QString& caption, QWidget* parent) : QAbstractButton(parent)
    {
        setText(caption);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(TouchMenu::kEntryWidth, TouchMenu::kEntryHeight);
        // The caption before the tab becomes the accessible name and the hint after it the
        // description, so "Help\tF1" gives "Help" and "F1"; a caption without a tab splits into
        // one part and gets no description.
        const QStringList parts = caption.split(u'\t');
        setAccessibleName(parts.front());
        if (parts.size() > 1)
            setAccessibleDescription(parts.back());
        QFont f = font();
        f.setPointSize(16);
        setFont(f);
    }

    // This is the key that entry() matches, so a hint after the tab never has to be given to find
    // an entry.
    QString name() const { return text().split(u'\t').front(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        // An entry is drawn lit while it is pressed or under the pointer.
        const bool lit = isDown() || underMouse();
        p.fillRect(rect(), lit ? pal.highlight() : pal.button());
        p.setPen(pal.mid().color());
        // A line along the bottom edge separates each entry from the one below.
        p.drawLine(0, height() - 1, width(), height() - 1);
        QColor ink = lit ? pal.highlightedText().color() : pal.buttonText().color();
        if (!isEnabled())
            ink = pal.color(QPalette::Disabled, QPalette::ButtonText);
        p.setPen(ink);
        const QStringList parts = text().split(u'\t');
        // The caption and the hint share one rect with 16 px margins, the caption aligned left and
        // the hint right.
        const QRect inner = rect().adjusted(16, 0, -16, 0);
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, parts.front());
        if (parts.size() > 1)
            p.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, parts.back());
    }
};

} // namespace

TouchMenu::TouchMenu(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(0);
}

QAbstractButton* TouchMenu::add(const QString& caption, std::function<void()> action)
{
    auto* b = new MenuEntry(caption, this);
    // The object name drops dots and spaces from the caption's first part, so "Save as...\tCtrl+S"
    // gives "TouchMenu_Saveas".
    b->setObjectName(QStringLiteral("TouchMenu_") + caption.split(u'\t').front().remove(u'.').remove(u' '));
    connect(b, &QAbstractButton::clicked, this, [this, action] {
        // The menu is hidden first, so it is already gone when the action runs.
        hide();
        action();
    });
    layout_->addWidget(b);
    return b;
}

QAbstractButton* TouchMenu::entry(const QString& caption) const
{
    // With duplicate captions, the first entry found is returned.
    for (auto* b : findChildren<MenuEntry*>())
        if (b->name() == caption)
            return b;
    return nullptr;
}

void TouchMenu::set_enabled(const QString& caption, bool enabled)
{
    if (QAbstractButton* b = entry(caption))
        b->setEnabled(enabled);
}

void TouchMenu::popup_at(QPoint global)
{
    // adjustSize() runs first so that size() reflects the entries before the rect is clamped.
    adjustSize();
    QRect r(global, size());
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Right and bottom are clamped before left and top, so a menu larger than the screen keeps
        // its top-left corner on screen. For example, with an area from x 0 to 799, a 260-wide
        // menu at x 700 has its right edge moved from 959 to 799, which puts its left edge at 540.
        // With no screen, the menu opens at the point as given.
        r.moveRight(std::min(r.right(), area.right()));
        r.moveBottom(std::min(r.bottom(), area.bottom()));
        r.moveLeft(std::max(r.left(), area.left()));
        r.moveTop(std::max(r.top(), area.top()));
    }
    move(r.topLeft());
    show();
    raise();
}
