/*
 * Places the five transfer buttons. flow_buttons takes the bar's width, the button count and the
 * present button size and returns each button's position plus a row count. That result is applied
 * on every resize and after a rescale. The same function gives the height and the leftmost button
 * edge for any width, so callers can size the bar before it is laid out.
 */
#include "gui/button_bar.h"

#include "app/button_bar_layout.h"
#include "gui/touch_scaling.h"

#include <QPushButton>
#include <algorithm>

ButtonBar::ButtonBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ButtonBar"));
    setAccessibleName(QStringLiteral("Transfer buttons"));
    // Its height follows the buttons and the keyboard; the window sets it.
    keep_own_size(this);
    // The order here fixes the indexes that reset() through clear() read, 0 to 4.
    const char* const flow[][2] = {
        {"Reset", "ResetButton"}, {"Send", "SendButton"},   {"Receive", "ReceiveButton"},
        {"Save", "SaveButton"},   {"Clear", "ClearButton"},
    };
    for (const auto& [caption, name] : flow) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(QString::fromLatin1(caption));
        b->setFixedSize(kButtonSize);
        b->setFocusPolicy(Qt::NoFocus);
        buttons_.push_back(b);
    }
}

QSize ButtonBar::button_size() const
{
    // All buttons share one size; the first one's fixed, and so minimum, size stands for all of
    // them, including after rescaling.
    return buttons_.front()->minimumSize();
}

int ButtonBar::normal_height_for(int width) const
{
    const QSize button = button_size();
    return button_bar_height(button.height(), flow_buttons(width, static_cast<int>(buttons_.size()), button).rows);
}

int ButtonBar::buttons_left_for(int width) const
{
    // Starts at the full width, so with no positions the result is the bar's width.
    int left = width;
    for (const QPoint& at : flow_buttons(width, static_cast<int>(buttons_.size()), button_size()).positions)
        left = std::min(left, at.x());
    return left;
}

int ButtonBar::normal_height() const
{
    return normal_height_for(width());
}

void ButtonBar::place_buttons()
{
    const ButtonBarLayout layout = flow_buttons(width(), static_cast<int>(buttons_.size()), button_size());
    // One position per button, taken in the same order as buttons_.
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->move(layout.positions[i]);
}

void ButtonBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_buttons();
}

void ButtonBar::rescaled()
{
    place_buttons();
}
