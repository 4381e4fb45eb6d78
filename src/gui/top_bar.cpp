#include "gui/top_bar.h"

#include "gui/floating_list.h"
#include "gui/touch_scaling.h"
#include "gui/window_pictures.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace {

QToolButton* picture_button(QWidget* parent, const QString& name, const QString& accessible, const QIcon& icon,
                            QRect geometry)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setIcon(icon);
    b->setIconSize(geometry.size() - QSize(12, 12));
    place_by_design(b, geometry);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TopBar::TopBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Layout5"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    // The status line is yellow as designed; it needs a dark ground to be read.
    setStyleSheet(QStringLiteral("#Layout5 { background: #2b2b2b; } QLabel { color: white; }"
                                 "QToolButton { border: 1px solid #606060; border-radius: 6px; }"
                                 "QToolButton:pressed { background: #606060; }"));

    machine_dropdown_ = new ChooserDropdown(this);
    machine_dropdown_->setObjectName(QStringLiteral("MachineDropdown"));
    machine_dropdown_->setAccessibleName(QStringLiteral("Machine"));
    // Designed 150 x 26 and drawn at scale 1.5, and as tall as a gloved finger.
    place_by_design(machine_dropdown_, QRect(16, 5, 225, 48));
    QFont big = machine_dropdown_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    machine_dropdown_->setFont(big);
    machine_dropdown_->setMaxVisibleItems(12);
    machine_dropdown_->setFocusPolicy(Qt::NoFocus);

    settings_ = picture_button(this, QStringLiteral("SettingsButton"), QStringLiteral("Settings"), gear_picture(),
                               QRect(250, 5, 48, 48));
    edit_ = picture_button(this, QStringLiteral("EditButton"), QStringLiteral("Keyboard"), pencil_picture(),
                           QRect(308, 5, 48, 48));
    menu_ = picture_button(this, QStringLiteral("MenuButton"), QStringLiteral("Menu"), menu_picture(),
                           QRect(366, 5, 48, 48));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    status_->setAccessibleName(QStringLiteral("Status"));
    QFont status_font = status_->font();
    status_font.setPointSize(20);
    status_->setFont(status_font);
    status_->setWordWrap(false);
    move_by_design(status_, QPoint(12, 54));
    set_status(QString(), false);

    led_ = new QLabel(this);
    led_->setObjectName(QStringLiteral("XONLED"));
    place_by_design(led_, QRect(10, 88, 27, 26));
    set_flow_led(false);

    file_label_ = new QLabel(QStringLiteral("File:"), this);
    file_label_->setObjectName(QStringLiteral("Label2"));
    QFont row_font = file_label_->font();
    row_font.setPointSize(14);
    file_label_->setFont(row_font);
    move_by_design(file_label_, QPoint(50, 90));
    file_label_->adjustSize();
    file_name_ = new QLabel(this);
    file_name_->setObjectName(QStringLiteral("ShortFilenameDisplay"));
    file_name_->setAccessibleName(QStringLiteral("File"));
    file_name_->setWordWrap(false);
    file_name_->setFont(row_font);
    move_by_design(file_name_, QPoint(96, 90));
}

void TopBar::set_status(const QString& text, bool mazatrol)
{
    status_->setText(text);
    status_->setStyleSheet(mazatrol ? QStringLiteral("color: #FFA500;") : QStringLiteral("color: #FFFF00;"));
    status_->setAccessibleDescription(text);
    status_->adjustSize();
}

QString TopBar::status() const
{
    return status_->text();
}

void TopBar::set_flow_led(bool on)
{
    led_on_ = on;
    led_->setPixmap(led_picture(on, led_->size()));
    led_->setAccessibleName(on ? QStringLiteral("Flow on") : QStringLiteral("Flow off"));
}

void TopBar::set_file_name(const QString& name)
{
    file_name_text_ = name;
    show_file_name();
}

void TopBar::show_file_name()
{
    const int room = std::max(0, width() - file_name_->x() - 10);
    const QString shown = file_name_->fontMetrics().elidedText(file_name_text_, Qt::ElideMiddle, room);
    file_name_->setText(shown);
    file_name_->setToolTip(file_name_text_);
    file_name_->setAccessibleDescription(file_name_text_);
    file_name_->resize(std::min(room, file_name_->sizeHint().width()), file_name_->sizeHint().height());
}

void TopBar::rescaled()
{
    set_flow_led(led_on_);
    status_->adjustSize();
    file_label_->adjustSize();
    show_file_name();
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    show_file_name();
}
