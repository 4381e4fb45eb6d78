/*
 * Provides three helpers for drop-downs that open a separate floating list. FloatingList fills its
 * slot, scrolls kinetically and sizes its rows from a design height times the display scale.
 * ChooserDropdown paints its current name, or its placeholder, cut with an ellipsis to fit the
 * edit field. DropdownTaps filters a combo box's input so presses become signals and its own popup
 * and wheel or key changes never happen.
 */
#include "gui/floating_list.h"

#include "gui/floating_list_geometry.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QScroller>
#include <QStylePainter>
#include <QVBoxLayout>

#include <cmath>

FloatingList::FloatingList(const QString& name, const QString& accessible_name, QWidget* slot) : QListWidget(slot)
{
    setObjectName(name);
    setAccessibleName(accessible_name);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    QFont f = font();
    f.setPointSize(25);
    setFont(f);
    setStyleSheet(QStringLiteral("QListWidget { border: 2px solid #2b2b2b; }"));
    // Touch drags on the viewport scroll with momentum; with the scroll bars off, this is how the
    // list moves.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    // The list puts itself in a margin-free layout on its slot, so it always fills the slot.
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
}

void FloatingList::show_texts(const QStringList& texts)
{
    clear();
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text, this);
        // Width 0 leaves the width to the view. If the design height is 60, a scale of 1.5 gives
        // rows 90 high.
        item->setSizeHint(QSize(0, static_cast<int>(std::lround(kFloatingListItemHeight * scale_))));
    }
}

void FloatingList::set_scale(double factor)
{
    scale_ = factor;
    // Rows already shown are resized too, not only those added later.
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(0, static_cast<int>(std::lround(kFloatingListItemHeight * scale_))));
}

QString ChooserDropdown::shown_text() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the edit field's width is used, so the text stops short of the arrow button.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With nothing chosen the placeholder says what the control is for.
    const QString text = currentIndex() < 0 ? placeholderText() : option.currentText;
    // The 4 pixels spare the text from touching the field's edge.
    return fontMetrics().elidedText(text, Qt::ElideRight, field.width() - 4);
}

void ChooserDropdown::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The frame and arrow are drawn first; the label is drawn on top with the text cut to fit.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

std::optional<int> FloatingList::fitting_width() const
{
    QFont f = font();
    // The width is measured at 25 pt regardless of the scale, as the lists' width rule is given at
    // the design size.
    f.setPointSize(25);
    const QFontMetrics metrics(f);
    std::vector<double> widths;
    for (int i = 0; i < count(); ++i)
        widths.push_back(metrics.horizontalAdvance(item(i)->text()));
    const std::optional<double> width = floating_list_width(widths);
    if (!width)
        return std::nullopt;
    // The width is rounded up, so the widest text is never cut by a fraction of a pixel.
    return static_cast<int>(std::ceil(*width));
}

DropdownTaps::DropdownTaps(QComboBox* dropdown) : QObject(dropdown)
{
    dropdown->installEventFilter(this);
}

bool DropdownTaps::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit tapped();
        // Every press is swallowed, including right and middle ones, so the combo box never opens
        // its own list.
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit double_tapped();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // Releases, wheel turns and keys are swallowed too, so the current choice cannot change
        // except through the floating list.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
