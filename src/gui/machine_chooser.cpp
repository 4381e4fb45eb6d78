/*
 * Ties the top bar's machine drop-down and a FloatingList of formats to the application context.
 * Taps and double taps on either one are passed to ctx.machine_formats or ctx.settings_panel.
 * Change signals from the settings panel model come back as refresh. refresh copies the context's
 * format list and current name into the widgets, and shows or hides the list in its overlay slot.
 */
#include "gui/machine_chooser.h"

#include "app/app_context.h"
#include "config/settings_store.h"
#include "gui/floating_list.h"
#include "gui/floating_list_geometry.h"
#include "gui/main_window.h"
#include "gui/overlay_layer.h"
#include "gui/top_bar.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTimer>

MachineChooser::MachineChooser(MainWindow& window) : QObject(&window), window_(window)
{
    AppContext& ctx = window.context();
    list_ = new FloatingList(QStringLiteral("MachineListView"), QStringLiteral("Machine formats"),
                             window.panel_slot(PanelSlot::FormatList));
    auto* taps = new DropdownTaps(dropdown());
    // DropdownTaps tells one tap from a double tap. One tap opens the list through
    // machine_formats; a double tap goes to the settings panel's reload_format.
    connect(taps, &DropdownTaps::tapped, this, [&ctx] { ctx.machine_formats.open_machine_list(); });
    connect(taps, &DropdownTaps::double_tapped, this, [&ctx] { ctx.settings_panel.reload_format(); });
    connect(list_, &QListWidget::itemClicked, this,
            [this, &ctx](QListWidgetItem* item) { ctx.machine_formats.pick_machine_item(list_->row(item)); });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this, &ctx](QListWidgetItem* item) { ctx.settings_panel.choose_format(list_->row(item)); });
    connect(&ctx.settings_panel, &SettingsPanelModel::formats_changed, this, &MachineChooser::refresh);
    connect(&ctx.settings_panel, &SettingsPanelModel::changed, this, &MachineChooser::refresh);
    refresh();
}

void MachineChooser::rescaled()
{
    // The list is redrawn at the overlay's new scale, and then refresh places it again.
    list_->set_scale(window_.overlays().scale());
    refresh();
}

QComboBox* MachineChooser::dropdown() const
{
    return window_.top_bar()->machine_dropdown();
}

void MachineChooser::refresh()
{
    AppContext& ctx = window_.context();
    QStringList shown;
    for (int i = 0; i < list_->count(); ++i)
        shown << list_->item(i)->text();
    // The list is rebuilt only when its texts differ from the context's list, so a refresh with
    // nothing new keeps its rows.
    if (shown != ctx.machine_list)
        list_->show_texts(ctx.machine_list);
    const QString name = current_machine_name(ctx);
    QComboBox* box = dropdown();
    if (box->count() != 1 || box->itemText(0) != name) {
        // The drop-down holds just the current name, as its only item. Its signals are blocked
        // while it is refilled, so clearing and adding fire nothing.
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(name);
        box->setCurrentIndex(0);
    }
    // The accessible description is set on every refresh, even when the item stayed the same.
    box->setAccessibleDescription(name);
    const bool visible = ctx.machine_formats.list_visible;
    if (visible) {
        place_list();
        // Size and selection are only set while the list is open; a closed list is simply hidden
        // by show_panel.
        list_->setCurrentRow(ctx.machine_formats.selected_item);
    }
    window_.overlays().show_panel(PanelSlot::FormatList, visible);
}

void MachineChooser::place_list()
{
    AppContext& ctx = window_.context();
    // In design pixels: the overlay draws it at the display size.
    const int height = static_cast<int>(floating_list_height(window_.centralWidget()->height() / window_.overlays().scale(),
                                                             static_cast<int>(ctx.machine_list.size())));
    // The list is 225 wide when fitting_width has no value, as for an empty list.
    window_.overlays().set_size(PanelSlot::FormatList, QSize(list_->fitting_width().value_or(225), height));
}
