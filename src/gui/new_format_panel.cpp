/*
 * Builds the panel for naming a new machine format and keeps it in step with the shared
 * AppContext. The constructor puts the panel into its overlay slot at a fixed 360 by 170 size,
 * lays out label, field and buttons, and wires them: typing stores the name in machine_formats,
 * Return clicks OK, OK hands the text to settings_panel.create_format and Cancel asks
 * machine_formats to close the panel. Each formats_changed signal calls refresh, which copies the
 * stored name and the visible flag back onto the widgets.
 */
#include "gui/new_format_panel.h"

#include "app/app_context.h"
#include "app/keyboard_model.h"
#include "gui/keyboard_attachment.h"
#include "gui/main_window.h"
#include "gui/overlay_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewFormatPanel::NewFormatPanel(MainWindow& window)
    : QWidget(window.panel_slot(PanelSlot::NewFormat)), window_(window)
{
    setObjectName(QStringLiteral("NewMachinePanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#NewMachinePanel { background: #6495ED; border: 2px solid #2b2b2b; }"
                                 "#NewMachinePanel QLabel { color: white; }"));
    QWidget* slot = window.panel_slot(PanelSlot::NewFormat);
    // The slot gets a margin-free layout so the panel fills whatever size the overlay layer gives
    // the slot.
    auto* slot_layout = new QVBoxLayout(slot);
    slot_layout->setContentsMargins(0, 0, 0, 0);
    slot_layout->addWidget(this);
    window.overlays().set_size(PanelSlot::NewFormat, QSize(360, 170));

    QFont f = font();
    f.setPointSize(14);
    setFont(f);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto* label = new QLabel(QStringLiteral("New Machine Format Name:"), this);
    label->setObjectName(QStringLiteral("NewMachineLabel"));
    column->addWidget(label);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("NewMachineName"));
    name_->setAccessibleName(QStringLiteral("New Machine Format Name"));
    name_->setMinimumHeight(44);
    column->addWidget(name_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("NewOKButton"));
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("NewCancelButton"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    for (QPushButton* b : {ok_, cancel_}) {
        b->setFixedSize(100, 44);
        // The buttons take no focus, so tapping them leaves focus in the name field.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    AppContext& ctx = window.context();
    window.keyboard().attach_field(name_, KeyboardFieldOptions{keyboard_target::new_machine_name, false, {}});
    // textEdited fires only for the operator's typing, not for setText, so refresh writing the
    // field does not echo back into the model.
    connect(name_, &QLineEdit::textEdited, this,
            [&ctx](const QString& text) { ctx.machine_formats.new_machine_name = text; });
    connect(name_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
    connect(ok_, &QPushButton::clicked, this, [this, &ctx] { ctx.settings_panel.create_format(name_->text()); });
    connect(cancel_, &QPushButton::clicked, this, [&ctx] { ctx.machine_formats.cancel_new_format_panel(); });
    connect(&ctx.settings_panel, &SettingsPanelModel::formats_changed, this, &NewFormatPanel::refresh);
    // The first refresh fills in any remembered name and shows or hides the panel from the start.
    refresh();
}

void NewFormatPanel::refresh()
{
    const AppContext& ctx = window_.context();
    // The name typed last time stays for the next opening.
    if (name_->text() != ctx.machine_formats.new_machine_name)
        name_->setText(ctx.machine_formats.new_machine_name);
    window_.overlays().show_panel(PanelSlot::NewFormat, ctx.machine_formats.new_panel_visible);
}
