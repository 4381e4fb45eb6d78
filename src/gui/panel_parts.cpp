/*
 * Small factories that give every panel the same button size, the same background fill and the
 * same caption style. Each new widget is created with the given parent, which owns it, and
 * receives the given object name.
 */
#include "gui/panel_parts.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

QPushButton* panel_button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The size is fixed, so the panel's layout cannot stretch or shrink the button.
    b->setFixedSize(80, 44);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void paint_panel(QWidget* slot, QColor background, QColor text)
{
    QPalette pal = slot->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    slot->setPalette(pal);
    // Without auto-fill, the Window colour set above would not be painted behind the slot's
    // children.
    slot->setAutoFillBackground(true);
}

QLabel* panel_caption(const QString& text, const QString& name, int point_size, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(name);
    // Starts from the label's own font, so only the size and the weight change and the family is
    // kept.
    QFont big = caption->font();
    big.setPointSize(point_size);
    big.setBold(true);
    caption->setFont(big);
    return caption;
}
