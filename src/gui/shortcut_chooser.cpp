/*
 * Links the shortcut drop-down in the file column and its floating list to the shortcut model in
 * the window's context. Taps, list clicks and releases on the list go straight to
 * DirectoryShortcuts. On each shortcuts_changed from the settings panel model, refresh() copies
 * the model's list items, drop-down text and visibility back into the widgets and the overlay.
 */
#include "gui/shortcut_chooser.h"

#include "app/app_context.h"
#include "gui/file_column.h"
#include "gui/floating_list.h"
#include "gui/floating_list_geometry.h"
#include "gui/main_window.h"
#include "gui/overlay_layer.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

ShortcutChooser::ShortcutChooser(MainWindow& window) : QObject(&window), window_(window)
{
    AppContext& ctx = window.context();
    QWidget* slot = window.file_column()->shortcut_slot();
    dropdown_ = new ChooserDropdown(slot);
    dropdown_->setObjectName(QStringLiteral("ShortcutDropdown"));
    dropdown_->setAccessibleName(QStringLiteral("Shortcut"));
    dropdown_->setFocusPolicy(Qt::NoFocus);
    QFont big = dropdown_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    dropdown_->setFont(big);
    dropdown_->setMaxVisibleItems(10);
    // Shown while the folder is no shortcut's, so the control still says what it is.
    dropdown_->setPlaceholderText(QStringLiteral("Shortcuts"));
    // As tall as its place, which a gloved finger can hit.
    dropdown_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The slot may already have a layout. A zero-margin one is made only when it has none, so
    // either way the drop-down fills the slot.
    QLayout* layout = slot->layout();
    if (!layout) {
        layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(dropdown_);

    list_ = new FloatingList(QStringLiteral("ShortcutListView"), QStringLiteral("Shortcuts"),
                             window.panel_slot(PanelSlot::Shortcuts));
    auto* taps = new DropdownTaps(dropdown_);
    // A tap only asks the model to open the list. The list appears when refresh() finds
    // list_visible set.
    connect(taps, &DropdownTaps::tapped, this, [&ctx] { ctx.shortcuts.open_shortcut_list(); });
    connect(list_, &QListWidget::itemClicked, this,
            [this, &ctx](QListWidgetItem* item) { ctx.shortcuts.pick_shortcut_item(list_->row(item)); });
    // A double click first picks the row, as a single click does, and then chooses it. That way
    // choose_picked_shortcut acts on the row that was double-clicked.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this, &ctx](QListWidgetItem* item) {
        ctx.shortcuts.pick_shortcut_item(list_->row(item));
        ctx.shortcuts.choose_picked_shortcut();
    });
    connect(&ctx.settings_panel, &SettingsPanelModel::shortcuts_changed, this, &ShortcutChooser::refresh);
    // The viewport is kept as a plain QObject pointer taken now. The filter then needs no call
    // into the list to recognise it.
    list_viewport_ = list_->viewport();
    list_viewport_->installEventFilter(this);
    refresh();
}

bool ShortcutChooser::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept at the start: the list may be half destroyed by now.
    if (event->type() == QEvent::MouseButtonRelease && watched == list_viewport_) {
        const auto* release = static_cast<QMouseEvent*>(event);
        // The model is told whether the left button was released and whether Ctrl was held. The
        // event is not consumed, so the list still handles the release.
        window_.context().shortcuts.release_on_shortcut_list(release->button() == Qt::LeftButton,
                                                             release->modifiers().testFlag(Qt::ControlModifier));
    }
    return QObject::eventFilter(watched, event);
}

void ShortcutChooser::rescaled()
{
    list_->set_scale(window_.overlays().scale());
    refresh();
}

void ShortcutChooser::refresh()
{
    AppContext& ctx = window_.context();
    const DirectoryShortcuts& s = ctx.shortcuts;
    QStringList shown;
    for (int i = 0; i < list_->count(); ++i)
        shown << list_->item(i)->text();
    // The list is rebuilt only when the model's items differ from the texts already shown.
    if (shown != s.list_items)
        list_->show_texts(s.list_items);
    {
        // The drop-down holds at most one entry, the current shortcut's text; with none, the
        // placeholder shows. Signals are blocked so that this clearing and refilling reaches no
        // connected slot.
        const QSignalBlocker block(dropdown_);
        dropdown_->clear();
        if (s.dropdown_has_entry && !s.dropdown_text.isEmpty()) {
            dropdown_->addItem(s.dropdown_text);
            dropdown_->setCurrentIndex(0);
        }
    }
    dropdown_->setAccessibleDescription(s.dropdown_text);
    if (s.list_visible) {
        // In design pixels: the overlay draws it at the display size.
        const int height = static_cast<int>(floating_list_height(
            window_.centralWidget()->height() / window_.overlays().scale(), static_cast<int>(s.list_items.size())));
        window_.overlays().set_size(PanelSlot::Shortcuts, QSize(list_->fitting_width().value_or(249), height));
        list_->setCurrentRow(s.list_selected);
    }
    window_.overlays().show_panel(PanelSlot::Shortcuts, s.list_visible);
}
