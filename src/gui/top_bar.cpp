/*
 * Lays out the top bar at design coordinates scaled by the touch scale: a machine drop-down, four
 * picture buttons, a status line, the flow LED, and a file-name row that a timed note can briefly
 * replace. The status colour follows the status kind and the mazatrol flag. fit_status() picks the
 * largest font that lets the text fit its box. rescaled() and resizeEvent re-run the steps that
 * depend on size, namely the LED picture, the status fit and the file-name eliding.
 */
#include "gui/top_bar.h"

#include "gui/floating_list.h"
#include "app/touch_scale.h"
#include "gui/touch_scaling.h"
#include "gui/window_pictures.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// The status line's box at the design size: under the buttons, above the flow LED's row.
constexpr int kStatusLeft = 12;
constexpr int kStatusTop = 53;
constexpr int kStatusHeight = 35;
// The status fit steps down from 20 to 12 points on one line, then wraps and goes on from 12 down
// to 8.
constexpr int kStatusPoints = 20; // as designed, when the text fits
constexpr int kSmallestOneLine = 12;
constexpr int kSmallestWrapped = 8;

QToolButton* picture_button(QWidget* parent, const QString& name, const QString& accessible, const QIcon& icon,
                            QRect geometry)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setIcon(icon);
    // The icon is the design box less 12 pixels each way, so 36 by 36 for the 48-pixel buttons.
    b->setIconSize(geometry.size() - QSize(12, 12));
    place_by_design(b, geometry);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TopBar::TopBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    // The status line is yellow as designed; it needs a dark ground to be read.
    setStyleSheet(QStringLiteral("#TopBar { background: #2b2b2b; } QLabel { color: white; }"
                                 "QToolButton { border: 1px solid #606060; border-radius: 6px; }"
                                 "QToolButton:pressed, QToolButton:checked { background: #606060; }"));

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
    plot_ = picture_button(this, QStringLiteral("PlotButton"), QStringLiteral("Plot"), plot_picture(),
                           QRect(424, 5, 48, 48));
    plot_->setCheckable(true);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    status_->setAccessibleName(QStringLiteral("Status"));
    QFont status_font = status_->font();
    status_font.setPointSize(20);
    status_->setFont(status_font);
    status_->setWordWrap(false);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sized and placed by fit_status() at the present scale.
    keep_own_size(status_);
    // Applies the colour and the status geometry once, with empty text, before any status arrives.
    set_status(QString(), false);

    led_ = new QLabel(this);
    led_->setObjectName(QStringLiteral("XONLED"));
    place_by_design(led_, QRect(10, 88, 27, 26));
    // set_flow_led draws at the label's current size, so it has to run after place_by_design has
    // sized the label.
    set_flow_led(false);

    file_label_ = new QLabel(QStringLiteral("File:"), this);
    file_label_->setObjectName(QStringLiteral("FileNameLabel"));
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

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("NoteLabel"));
    note_->setAccessibleName(QStringLiteral("Note"));
    note_->setFont(row_font);
    note_->setStyleSheet(QStringLiteral("color: white; background: #505050; border-radius: 4px; padding: 0 6px;"));
    keep_own_size(note_);
    note_->hide();
    note_timer_ = new QTimer(this);
    note_timer_->setSingleShot(true);
    // The timer is single-shot and restarts on each show_note. The note therefore stays kNoteMs
    // after the most recent call.
    note_timer_->setInterval(kNoteMs);
    connect(note_timer_, &QTimer::timeout, this, &TopBar::hide_note);
}

// Each active kind has its own colour whatever mazatrol is. Only Idle falls through to orange for
// mazatrol and white otherwise.
QColor TopBar::status_colour(StatusKind kind, bool mazatrol)
{
    switch (kind) {
    case StatusKind::Failed: return QColor(0xFF, 0x40, 0x40);
    case StatusKind::Held: return QColor(0xFF, 0xB0, 0x00);
    case StatusKind::Transferring: return QColor(0xFF, 0xFF, 0x00);
    case StatusKind::Finished: return QColor(0x40, 0xE0, 0x40);
    case StatusKind::Idle: break;
    }
    return mazatrol ? QColor(0xFF, 0xA5, 0x00) : QColor(0xFF, 0xFF, 0xFF);
}

void TopBar::set_status(const QString& text, bool mazatrol)
{
    status_->setText(text);
    status_->setAccessibleDescription(text);
    mazatrol_ = mazatrol;
    apply_status_colour();
    fit_status();
}

void TopBar::set_status_kind(StatusKind kind)
{
    status_kind_ = kind;
    apply_status_colour();
}

void TopBar::apply_status_colour()
{
    // Sets the colour through a style sheet, as an upper-case name such as "#FFB000" for Held. It
    // replaces any earlier sheet on the label.
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(status_colour(status_kind_, mazatrol_).name().toUpper()));
}

void TopBar::fit_status()
{
    const double f = touch_scale_of(window());
    const QString text = status_->text();
    const int left = scaled(kStatusLeft, f);
    const int height = scaled(kStatusHeight, f);
    // The room is the bar's width less the left margin on both sides, never under 40.
    const int room = std::max(40, width() - 2 * left);
    status_->setGeometry(left, scaled(kStatusTop, f), room, height);
    QFont font = status_->font();
    // Tries 20, 19 and so on down to 12 points, each multiplied by the scale. It keeps the first
    // size whose one-line advance is narrower than the room.
    for (int points = kStatusPoints; points >= kSmallestOneLine; --points) {
        font.setPointSizeF(points * f);
        if (QFontMetrics(font).horizontalAdvance(text) < room) {
            status_->setWordWrap(false);
            status_->setFont(font);
            return;
        }
    }
    // Too long for one line even small: two lines, as large as they fit.
    status_->setWordWrap(true);
    // The wrapped pass starts again at 12 and keeps the first size whose wrapped height for the
    // room fits the box. If none fits, the label stays wrapped at 8 points.
    for (int points = kSmallestOneLine; points >= kSmallestWrapped; --points) {
        font.setPointSizeF(points * f);
        status_->setFont(font);
        if (status_->heightForWidth(room) <= height)
            return;
    }
}

void TopBar::show_note(const QString& text)
{
    const double f = touch_scale_of(window());
    note_->setText(text);
    note_->setAccessibleDescription(text);
    const int left = file_label_->x();
    // The note covers the file row from the file label's x, and the label and name are hidden
    // under it. hide_note() shows them again.
    note_->setGeometry(left, scaled(86, f), std::max(40, width() - left - 10), scaled(30, f));
    file_label_->hide();
    file_name_->hide();
    note_->show();
    note_->raise();
    note_timer_->start();
}

void TopBar::hide_note()
{
    note_->hide();
    file_label_->show();
    file_name_->show();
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
    // The room is the width to the right of the name less 10, never negative. Eliding in the
    // middle keeps both ends of the name, and the full name stays in the tooltip and accessible
    // description.
    const int room = std::max(0, width() - file_name_->x() - 10);
    const QString shown = file_name_->fontMetrics().elidedText(file_name_text_, Qt::ElideMiddle, room);
    file_name_->setText(shown);
    file_name_->setToolTip(file_name_text_);
    file_name_->setAccessibleDescription(file_name_text_);
    // Resizes to the smaller of the room and the size hint, so the label never reaches past the
    // room.
    file_name_->resize(std::min(room, file_name_->sizeHint().width()), file_name_->sizeHint().height());
}

void TopBar::rescaled()
{
    // Redraws the LED picture at the label's new scaled size.
    set_flow_led(led_on_);
    fit_status();
    file_label_->adjustSize();
    show_file_name();
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width change alters the room for the name, the status line and a visible note, so all
    // three are fitted again.
    show_file_name();
    fit_status();
    if (note_->isVisible())
        note_->resize(std::max(40, width() - note_->x() - 10), note_->height());
}
