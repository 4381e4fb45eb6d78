/*
 * Builds the slide-in settings panel in the window's settings slot and keeps its controls in step
 * with a SettingsPanelModel. A fixed-height header of buttons and title sits over a drag-scrolled
 * column of rows. Each add_ helper records its control in controls_, text fields also in fields_
 * and radio pairs in radios_, and wires user edits to model_.set_value. refresh writes every model
 * value back with signals blocked, so filling a control never echoes into the model. One animation
 * drives the overlay offset for both opening and closing; a resize parks the panel, and keyboard
 * changes add bottom room and scroll fields into view.
 */
#include "gui/settings_panel.h"

#include "app/app_context.h"
#include "app/keyboard_model.h"
#include "config/machine_format.h"
#include "gui/keyboard_attachment.h"
#include "gui/keyboard_dock.h"
#include "gui/main_window.h"
#include "gui/overlay_layer.h"
#include "gui/settings_pictures.h"
#include "gui/touch_pan_input.h"
#include "gui/touch_scaling.h"
#include "app/touch_scale.h"
#include "transfer/port_list.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// A check box or radio button is a whole row a gloved finger can hit.
constexpr int kRowHeight = 44;

// A finger hits the whole row, not only the small box and its words.
class RowCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Any press inside the widget's rectangle counts, including the blank space right of the
    // caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The radio-button twin of RowCheckBox: the whole row is the hit area.
class RowRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A value holding another alternative reads as an empty string, as bool_of and int_of read it as
// false and 0.
QString text_of(const PanelValue& v)
{
    const QString* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

bool bool_of(const PanelValue& v)
{
    const bool* b = std::get_if<bool>(&v);
    return b && *b;
}

int int_of(const PanelValue& v)
{
    const int* i = std::get_if<int>(&v);
    return i ? *i : 0;
}

// "Comm Port:" names its field "Comm Port".
QString accessible_from(const QString& caption)
{
    // Only one trailing colon is removed, so "Default Ext:" becomes "Default Ext".
    QString name = caption;
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}

// Header buttons never take focus and sit at design coordinates. With text_under they show a 32 px
// icon over the caption; otherwise the icon fills the geometry less 10 px, so a 52x52 button gets
// a 42x42 icon.
QToolButton* header_button(QWidget* parent, const QString& name, const QString& caption, const QIcon& icon,
                           QRect geometry, bool text_under)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setToolTip(caption);
    b->setIcon(icon);
    b->setFocusPolicy(Qt::NoFocus);
    place_by_design(b, geometry);
    if (text_under) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 32));
    } else {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIconSize(geometry.size() - QSize(10, 10));
    }
    return b;
}

// Nested layouts are invalidated before the outer one, so none of them keeps a size measured at
// the old scale.
void invalidate_layouts(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            invalidate_layouts(inner);
    layout->invalidate();
}

} // namespace

SettingsPanel::SettingsPanel(MainWindow& window)
    : QWidget(window.panel_slot(PanelSlot::Settings)), window_(window), model_(window.context().settings_panel),
      alive_(&window.context().settings_panel)
{
    setObjectName(QStringLiteral("SettingsPanel"));
    setAttribute(Qt::WA_StyledBackground);
    // The chosen radio button is a white disc with a dark centre, the others an empty
    // white ring: which one is chosen is seen at a glance on the blue.
    set_design_style(this, QStringLiteral(
        "#SettingsPanel, #VertScrollBox1, #SettingsBody { background: #6495ED; border: none; }"
        "#SettingsPanel QLabel, #SettingsPanel QCheckBox, #SettingsPanel QRadioButton { color: white; }"
        // Set here, not as the body's font: a style sheet's widgets take no font from their parent.
        "#SettingsBody QLabel, #SettingsBody QAbstractButton, #SettingsBody QLineEdit, #SettingsBody QComboBox,"
        " #SettingsHeader QToolButton { font-size: 14pt; }"
        "#SettingsPanel QCheckBox::indicator { width: 30px; height: 30px; }"
        "#SettingsPanel QRadioButton::indicator { width: 26px; height: 26px; border: 3px solid white;"
        " border-radius: 15px; background: transparent; }"
        "#SettingsPanel QRadioButton::indicator:checked { background: qradialgradient(cx: 0.5, cy: 0.5,"
        " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 #101010, stop: 0.5 #101010, stop: 0.56 white, stop: 1 white); }"
        "#SettingsPanel QToolButton { color: white; border: 1px solid #c8d8f8; border-radius: 6px; }"
        "#SettingsPanel QToolButton:pressed { background: #3e6fcf; }"
        "#SettingsPanel QFrame#Separator { background: white; }"));
    // A margin-less layout makes the panel fill its slot exactly.
    QWidget* slot = window.panel_slot(PanelSlot::Settings);
    auto* slot_layout = new QVBoxLayout(slot);
    slot_layout->setContentsMargins(0, 0, 0, 0);
    slot_layout->addWidget(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build_header();
    // build_header does not return its widget, so the header is found by its object name.
    column->addWidget(findChild<QWidget*>(QStringLiteral("SettingsHeader")));
    build_body();
    column->addWidget(body_, 1);

    // The animation runs from 0 to the scaled panel width plus gap, and each value becomes the
    // overlay offset. Forward slides the panel in and Backward slides it out.
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kSlideMs);
    slide_->setStartValue(0);
    slide_->setEndValue(scaled(kWidth + kEdgeGap, touch_scale_of(&window)));
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { window_.overlays().set_settings_offset(v.toInt()); });
    // Only a slide that ends going backward hides the slot, so a finished opening leaves it shown.
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        if (slide_->direction() == QAbstractAnimation::Backward)
            window_.overlays().show_panel(PanelSlot::Settings, false);
    });

    // Model changes redraw the controls, and open/close changes from the model start the slide.
    connect(&model_, &SettingsPanelModel::changed, this, &SettingsPanel::refresh);
    connect(&model_, &SettingsPanelModel::open_changed, this, &SettingsPanel::slide);
    connect(&window.keyboard_dock(), &KeyboardDock::changed, this, &SettingsPanel::keep_room_for_keyboard);
    // A resize parks the panel at once; the frame puts its slot out of sight.
    window.centralWidget()->installEventFilter(this);

    // The overlay is told the panel's design width before the first refresh.
    window.overlays().set_size(PanelSlot::Settings, QSize(kWidth, 0));
    refresh();
}

void SettingsPanel::build_header()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("SettingsHeader"));
    header->setFixedHeight(kHeaderHeight);
    new_ = header_button(header, QStringLiteral("NewFormatButton"), QStringLiteral("New"), plus_picture(),
                         QRect(4, 6, 68, 68), true);
    delete_ = header_button(header, QStringLiteral("DeleteFormatButton"), QStringLiteral("Delete"), minus_picture(),
                            QRect(85, 6, 68, 68), true);
    save_ = header_button(header, QStringLiteral("EndSettingsButton"), QStringLiteral("Save"), arrow_picture(90),
                          QRect(kWidth - 60, 6, 52, 52), false);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("SettingsLabel"));
    title_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
    big.setPointSize(18);
    title_->setFont(big);
    // The title spans the full header width in its bottom 47 px, under the buttons.
    place_by_design(title_, QRect(0, kHeaderHeight - 47, kWidth, 47));

    connect(new_, &QToolButton::clicked, this, [this] { model_.open_new_format_panel(); });
    connect(delete_, &QToolButton::clicked, this, [this] { model_.delete_format(); });
    connect(save_, &QToolButton::clicked, this, [this] { model_.save_button(); });
}

void SettingsPanel::build_body()
{
    // Both scroll bars are hidden: the body scrolls by dragging (make_drag_scrollable below) and
    // by reveal.
    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("VertScrollBox1"));
    body_->setAccessibleName(QStringLiteral("Settings"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport lets the blue of the style sheet show through.
    body_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(body_);
    content_->setObjectName(QStringLiteral("SettingsBody"));
    content_->setAttribute(Qt::WA_StyledBackground);
    rows_ = new QVBoxLayout(content_);
    rows_->setContentsMargins(12, 4, 12, 12);
    rows_->setSpacing(6);
    QFont f = content_->font();
    f.setPointSize(14);
    content_->setFont(f);

    AppContext& ctx = window_.context();

    add_label(QStringLiteral("SerialFormatHeading"), QStringLiteral("Serial Format:"), true);
    add_label(QStringLiteral("CommPortLabel"), QStringLiteral("Comm Port:"));
    port_ = new QComboBox(content_);
    port_->setObjectName(QStringLiteral("ComPortCombobox"));
    port_->setAccessibleName(QStringLiteral("Comm Port"));
    // The port can be typed as well as picked, but typed text is never added to the list; it
    // reaches the model through textEdited.
    port_->setEditable(true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->setMinimumHeight(kRowHeight);
    // A long device name must not widen the panel past the window's edge.
    port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    port_->setMinimumContentsLength(8);
    port_->lineEdit()->setAccessibleName(QStringLiteral("Comm Port"));
    rows_->addWidget(port_);
    // The combo box goes in controls_, and its line edit in fields_, so refresh writes the port
    // text like any other field.
    controls_[PanelField::CommPort] = port_;
    fields_[PanelField::CommPort] = port_->lineEdit();
    // textEdited fires only for user typing, not for setText, so refresh's writes cannot loop back
    // into the model.
    connect(port_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.set_value(PanelField::CommPort, text); });
    connect(port_, &QComboBox::activated, this,
            [this](int index) { model_.set_value(PanelField::CommPort, port_->itemText(index)); });
    // The keyboard calls back with its height whenever the field is to be shown, and reveal
    // scrolls it clear.
    window_.keyboard().attach_field(port_->lineEdit(),
                                    KeyboardFieldOptions{keyboard_target::port, false, [this](int k) {
                                                          reveal(port_, k);
                                                      }});

    add_label(QStringLiteral("BaudRateLabel"), QStringLiteral("Baud Rate:"));
    baud_ = new QComboBox(content_);
    baud_->setObjectName(QStringLiteral("BaudrateComboBox"));
    baud_->setAccessibleName(QStringLiteral("Baud Rate"));
    baud_->addItems(panel_baud_rates());
    baud_->setMinimumHeight(kRowHeight);
    baud_->setMaxVisibleItems(11);
    rows_->addWidget(baud_);
    controls_[PanelField::BaudRate] = baud_;
    connect(baud_, &QComboBox::activated, this,
            [this](int index) { model_.set_value(PanelField::BaudRate, baud_->itemText(index)); });

    // For data bits the second button, "8 Data Bits", stands for true, since a_means is false.
    add_radio_pair(PanelField::DataBits8, "DataBits7", "7 Data Bits", false, "DataBits8", "8 Data Bits", true);
    add_radio_pair(PanelField::StopBits1, "StopBits1", "1 Stop Bit", true, "StopBits2", "2 Stop Bits", true);
    add_radio_pair(PanelField::EvenParity, "EvenParity", "Even Parity", true, "NoneParity", "No Parity", true);
    add_separator();

    add_box(PanelField::WaitForSignal, QStringLiteral("WaitForSignal"), QStringLiteral("Wait for Signal to Send"));
    add_box(PanelField::SelectStart, QStringLiteral("SelectStart1"), QStringLiteral("Select Start"));
    add_separator();

    add_label(QStringLiteral("DefaultDirectoryLabel"), QStringLiteral("Default Directory:"));
    auto* folder_row = new QHBoxLayout();
    folder_row->setSpacing(6);
    folder_ = new QToolButton(content_);
    folder_->setObjectName(QStringLiteral("DefaultDirectoryButton"));
    folder_->setAccessibleName(QStringLiteral("Browse"));
    folder_->setToolTip(QStringLiteral("Browse"));
    folder_->setIcon(folder_picture());
    folder_->setIconSize(QSize(30, 30));
    folder_->setFixedSize(44, 44);
    folder_->setFocusPolicy(Qt::NoFocus);
    folder_row->addWidget(folder_);
    auto* folder_field = new QLineEdit(content_);
    folder_field->setObjectName(QStringLiteral("DefaultReadDirectory"));
    folder_field->setAccessibleName(QStringLiteral("Default Directory"));
    folder_field->setMinimumHeight(kRowHeight);
    folder_row->addWidget(folder_field, 1);
    rows_->addLayout(folder_row);
    // The folder field is both a control and a text field; the Browse button leaves the choosing
    // to the model.
    controls_[PanelField::DefaultDir] = folder_field;
    fields_[PanelField::DefaultDir] = folder_field;
    connect(folder_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.set_value(PanelField::DefaultDir, text); });
    window_.keyboard().attach_field(folder_field, KeyboardFieldOptions{keyboard_target::default_folder, false,
                                                                    [this, folder_field](int k) {
                                                                        reveal(folder_field, k);
                                                                    }});
    connect(folder_, &QToolButton::clicked, this, [this] { model_.choose_default_folder(); });

    add_field(PanelField::DefaultExt, QStringLiteral("DefaultExtensionEdit"), QStringLiteral("Default Ext:"),
              keyboard_target::default_extension, false);
    add_box(PanelField::FilterFiles, QStringLiteral("FilterFiles"), QStringLiteral("Filter Files"));
    shortcuts_ = new QPushButton(QStringLiteral("Directory Shortcuts"), content_);
    shortcuts_->setObjectName(QStringLiteral("DirectoriesButton"));
    shortcuts_->setAccessibleName(QStringLiteral("Directory Shortcuts"));
    shortcuts_->setMinimumHeight(kRowHeight);
    shortcuts_->setFocusPolicy(Qt::NoFocus);
    rows_->addWidget(shortcuts_);
    // ctx refers to the window's context, so the lambda captures that object by reference and
    // relies on it outliving the button.
    connect(shortcuts_, &QPushButton::clicked, this, [&ctx] { ctx.shortcuts.open_shortcut_editor(); });
    add_separator();

    add_field(PanelField::PunchWait, QStringLiteral("PunchWait"), QStringLiteral("Character Delay:"),
              keyboard_target::punch_wait, true);
    add_box(PanelField::AfterReceiveTimer, QStringLiteral("AfterReceiveTimerCheckbox"),
            QStringLiteral("End Recieve Timer"));
    add_field(PanelField::AfterString, QStringLiteral("AfterString"), QStringLiteral("Send After File:"),
              keyboard_target::after_string, false);
    add_box(PanelField::StripBlankLines, QStringLiteral("StripBlankLinesCheckBox"), QStringLiteral("Strip Blank Lines"));
    // The handshake pair is stacked rather than side by side; "Hardware Handshake" stands for
    // true.
    add_radio_pair(PanelField::HardwareHandshake, "HandshakeXON", "Software Handshake", false, "HandshakeCTS",
                   "Hardware Handshake", false);
    add_separator();

    add_label(QStringLiteral("AppSettingsHeading"), QStringLiteral("App Settings:"), true);
    add_box(PanelField::AutoKeyboard, QStringLiteral("AutoKeyBoardCheckBox"), QStringLiteral("Auto Keyboard"));
    add_separator();

    add_label(QStringLiteral("FileTypeLabel"), QStringLiteral("File Type:"));
    file_type_ = new QComboBox(content_);
    file_type_->setObjectName(QStringLiteral("FileTypeCombo"));
    file_type_->setAccessibleName(QStringLiteral("File Type"));
    file_type_->addItems({QStringLiteral("Normal"), QStringLiteral("Mazatrol"), QStringLiteral("Mazatrol T1")});
    file_type_->setMinimumHeight(kRowHeight);
    rows_->addWidget(file_type_);
    controls_[PanelField::FileType] = file_type_;
    // The file type is stored as the item's index, 0 to 2 in the order added above.
    connect(file_type_, &QComboBox::activated, this, [this](int index) { model_.set_value(PanelField::FileType, index); });
    // The stretch keeps the rows packed at the top when the body is taller than its content.
    rows_->addStretch(1);

    // The content is set only after its layout is full, because a scroll area does not show a
    // widget whose layout is added after setWidget.
    body_->setWidget(content_);
    make_drag_scrollable(body_->viewport());
}

QLabel* SettingsPanel::add_label(const QString& name, const QString& caption, bool heading)
{
    auto* label = new QLabel(caption, content_);
    label->setObjectName(name);
    if (heading) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    rows_->addWidget(label);
    return label;
}

// A 2 px line, painted white by the style sheet's Separator rule, with 4 px of space above and
// below.
void SettingsPanel::add_separator()
{
    auto* line = new QFrame(content_);
    line->setObjectName(QStringLiteral("Separator"));
    line->setFixedHeight(2);
    rows_->addSpacing(4);
    rows_->addWidget(line);
    rows_->addSpacing(4);
}

QLineEdit* SettingsPanel::add_field(PanelField field, const QString& name, const QString& caption, int target,
                                    bool numeric)
{
    // Only these three names have a label name. Any other name makes at() throw std::out_of_range
    // before any widget is built.
    static const std::map<QString, QString> label_names = {
        {QStringLiteral("DefaultExtensionEdit"), QStringLiteral("DefaultExtensionLabel")},
        {QStringLiteral("PunchWait"), QStringLiteral("PunchWaitLabel")},
        {QStringLiteral("AfterString"), QStringLiteral("AfterStringLabel")},
    };
    add_label(label_names.at(name), caption);
    auto* edit = new QLineEdit(content_);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible_from(caption));
    edit->setMinimumHeight(kRowHeight);
    rows_->addWidget(edit);
    controls_[field] = edit;
    fields_[field] = edit;
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { model_.set_value(field, text); });
    window_.keyboard().attach_field(edit, KeyboardFieldOptions{target, numeric, [this, edit](int k) { reveal(edit, k); }});
    return edit;
}

// toggled fires for programmatic changes too, which is why refresh blocks the box's signals while
// it sets it.
QAbstractButton* SettingsPanel::add_box(PanelField field, const QString& name, const QString& caption)
{
    auto* box = new RowCheckBox(caption, content_);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    box->setMinimumHeight(kRowHeight);
    box->setFocusPolicy(Qt::NoFocus);
    rows_->addWidget(box);
    controls_[field] = box;
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { model_.set_value(field, on); });
    return box;
}

// a_means says whether the first button stands for true. The group is exclusive by default, so
// checking one button unchecks the other.
void SettingsPanel::add_radio_pair(PanelField field, const char* a_name, const char* a_caption, bool a_means,
                                   const char* b_name, const char* b_caption, bool side_by_side)
{
    auto* group = new QButtonGroup(this);
    QRadioButton* buttons[2];
    const char* names[2] = {a_name, b_name};
    const char* captions[2] = {a_caption, b_caption};
    // A side-by-side pair gets 12 px between its buttons and a trailing stretch that keeps them
    // left; otherwise the buttons stack 6 px apart.
    QBoxLayout* row = side_by_side ? static_cast<QBoxLayout*>(new QHBoxLayout()) : new QVBoxLayout();
    row->setSpacing(side_by_side ? 12 : 6);
    for (int i = 0; i < 2; ++i) {
        auto* b = new RowRadioButton(QString::fromLatin1(captions[i]), content_);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setAccessibleName(QString::fromLatin1(captions[i]));
        b->setMinimumHeight(kRowHeight);
        b->setFocusPolicy(Qt::NoFocus);
        group->addButton(b);
        row->addWidget(b);
        buttons[i] = b;
    }
    if (side_by_side)
        row->addStretch(1);
    rows_->addLayout(row);
    QAbstractButton* true_button = a_means ? buttons[0] : buttons[1];
    QAbstractButton* false_button = a_means ? buttons[1] : buttons[0];
    // radios_ keeps the pair as (true button, false button). controls_ holds only the true button,
    // so control() on a pair field returns that one.
    radios_[field] = {true_button, false_button};
    controls_[field] = true_button;
    // In an exclusive pair the true button toggles whenever the choice changes.
    connect(true_button, &QAbstractButton::toggled, this, [this, field](bool on) { model_.set_value(field, on); });
}

// An unknown field gives nullptr rather than inserting an entry.
QWidget* SettingsPanel::control(PanelField field) const
{
    auto it = controls_.find(field);
    return it == controls_.end() ? nullptr : it->second;
}

QLineEdit* SettingsPanel::text_field(PanelField field) const
{
    auto it = fields_.find(field);
    return it == fields_.end() ? nullptr : it->second;
}

bool SettingsPanel::sliding() const
{
    return slide_->state() == QAbstractAnimation::Running;
}

// Each control is written under a QSignalBlocker, so refreshing never calls model_.set_value. Text
// fields are written only when they differ, which keeps the caret where it is.
void SettingsPanel::refresh()
{
    for (const auto& [field, edit] : fields_) {
        const QString text = text_of(model_.value(field));
        if (edit->text() != text) {
            const QSignalBlocker block(edit);
            edit->setText(text);
        }
    }
    {
        const QSignalBlocker block(baud_);
        // A baud rate not in the list gives findText -1, which leaves the combo box with no
        // current item.
        baud_->setCurrentIndex(baud_->findText(text_of(model_.value(PanelField::BaudRate))));
    }
    {
        const QSignalBlocker block(file_type_);
        file_type_->setCurrentIndex(int_of(model_.value(PanelField::FileType)));
    }
    // Both buttons are blocked, because checking one makes the exclusive group uncheck the other
    // and that would also emit.
    for (const auto& [field, pair] : radios_) {
        const bool on = bool_of(model_.value(field));
        const QSignalBlocker block_true(pair.first);
        const QSignalBlocker block_false(pair.second);
        (on ? pair.first : pair.second)->setChecked(true);
    }
    // qobject_cast to QCheckBox skips the true radio buttons that controls_ also holds, since a
    // radio button is not a check box.
    for (const auto& [field, widget] : controls_) {
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            const QSignalBlocker block(box);
            box->setChecked(bool_of(model_.value(field)));
        }
    }
    const QString title = window_.context().settings_title;
    // The title is elided to the label width less 8 px. The full title stays in the tool tip and
    // accessible name.
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, title_->width() - 8));
    title_->setToolTip(title);
    title_->setAccessibleName(title);
}

void SettingsPanel::rescaled()
{
    // The slide ends where the panel, now wider or narrower, stands fully in.
    slide_->setEndValue(scaled(kWidth + kEdgeGap, touch_scale_of(&window_)));
    // Buttons keep the size their old text size needed until their text is set again.
    for (QAbstractButton* b : content_->findChildren<QAbstractButton*>()) {
        const QString text = b->text();
        b->setText(QString());
        b->setText(text);
    }
    // The rows' layouts keep the sizes they measured at the old size until told.
    invalidate_layouts(rows_);
    // An open panel that is not mid-slide moves straight to the new end, since no animation will
    // carry it there.
    if (model_.is_open() && !sliding())
        window_.overlays().set_settings_offset(slide_->endValue().toInt());
    refresh();
}

void SettingsPanel::fill_port_list()
{
    AppContext& ctx = window_.context();
    // list_serial_ports fills ctx.port_list, which then replaces the combo box items.
    list_serial_ports(ctx);
    const QString text = port_->currentText();
    // Blocked so that clearing and refilling the list reports nothing; the shown text is then
    // taken from the model.
    const QSignalBlocker block(port_);
    port_->clear();
    port_->addItems(ctx.port_list);
    port_->setEditText(text_of(model_.value(PanelField::CommPort)));
}

// Opening refills the ports, refreshes, scrolls to the top and shows the slot before sliding in.
// If a slide is already running, it is only turned around and keeps going from where it is.
void SettingsPanel::slide(bool open)
{
    OverlayLayer& overlays = window_.overlays();
    if (open) {
        fill_port_list();
        refresh();
        body_->verticalScrollBar()->setValue(0);
        overlays.show_panel(PanelSlot::Settings, true);
        slide_->setDirection(QAbstractAnimation::Forward);
        if (slide_->state() != QAbstractAnimation::Running)
            slide_->start();
        return;
    }
    // A close reported while the event filter parks the panel is ignored here; the filter hides
    // the slot itself, without animating.
    if (parking_)
        return;
    slide_->setDirection(QAbstractAnimation::Backward);
    if (slide_->state() != QAbstractAnimation::Running)
        slide_->start();
}

// alive_ is checked before the model is touched. Only a resize of the central widget while the
// panel is open or its slot is visible parks it. The slide is stopped, the model is told with
// parking_ set, and the slot is hidden at once.
bool SettingsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && alive_ && watched == window_.centralWidget()
        && (model_.is_open() || window_.overlays().panel_visible(PanelSlot::Settings))) {
        slide_->stop();
        parking_ = true;
        model_.parked();
        parking_ = false;
        window_.overlays().show_panel(PanelSlot::Settings, false);
    }
    return QWidget::eventFilter(watched, event);
}

// The bottom margin is 12 px plus the keyboard height, so a 300 px keyboard gives 312. When the
// margin already has that value, the relayout is skipped.
void SettingsPanel::keep_room_for_keyboard()
{
    // Room under the last control, so that any field can be lifted above the keyboard.
    const int room = window_.keyboard().keyboard_height();
    QMargins m = rows_->contentsMargins();
    if (m.bottom() == 12 + room)
        return;
    m.setBottom(12 + room);
    rows_->setContentsMargins(m);
    // The layout is activated and posted layout requests are flushed now, so the scroll range is
    // up to date before reveal reads it.
    rows_->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// field_reveal_shift compares the field's position with the room above the keyboard. A negative
// shift scrolls the body down by that much: -80 with the bar at 100 sets 180. The scroll bar
// clamps the value to its range, and a shift of 0 or more leaves the view as it is.
void SettingsPanel::reveal(QWidget* field, int keyboard_height)
{
    keep_room_for_keyboard();
    QWidget* frame = window_.centralWidget();
    QScrollBar* bar = body_->verticalScrollBar();
    const int field_top = field->mapTo(content_, QPoint(0, 0)).y();
    const int viewport_top = body_->viewport()->mapTo(frame, QPoint(0, 0)).y();
    const int shift = field_reveal_shift(keyboard_height, field_top, bar->value(), viewport_top, field->height(),
                                         frame->height());
    if (shift < 0)
        bar->setValue(bar->value() - shift);
}
