/*
 * Builds and places the overlay panels over a host widget: the constructor makes one hidden, empty
 * container per PanelSlot, and every later call changes a stored input and then recomputes
 * geometry through slot_rect(). The stored inputs are each slot's design size, the display scale,
 * the settings slide offset and the three frame rectangles given by relayout(). Until relayout()
 * runs, those rectangles are default-constructed, so the layout only becomes meaningful after the
 * first relayout(). show_panel() is the one place that changes visibility, and it emits
 * panel_visibility_changed only when the state actually flips.
 */
#include "gui/overlay_layer.h"

#include "app/touch_scale.h"
#include "gui/touch_scaling.h"

namespace {

// Listed in PanelSlot order, because the constructor pairs entry i with the enum value whose index
// is i.
const char* const kSlotNames[] = {"SettingsWindow", "MachineListView", "ShortcutListView", "SaveLayout",
                                  "DeleteFileLayout", "NewMachineLayout", "ShortcutsLayout"};

} // namespace

OverlayLayer::OverlayLayer(QWidget* host) : QObject(host)
{
    // Design sizes in PanelSlot order; the settings height is never read, because slot_rect()
    // gives that panel the window's full height.
    const QSize defaults[] = {{400, 0}, {225, 120}, {249, 180}, {420, 220}, {420, 180}, {420, 180}, {460, 260}};
    // Every container is a child of host, so host owns and deletes it, while slots_ keeps only the
    // pointers.
    for (size_t i = 0; i < slots_.size(); ++i) {
        auto* w = new QWidget(host);
        w->setObjectName(QString::fromLatin1(kSlotNames[i]));
        w->setAutoFillBackground(true);
        // Placed by the layer at the display size.
        keep_own_size(w);
        w->hide();
        slots_[i] = Slot{w, defaults[i]};
    }
}

void OverlayLayer::show_panel(PanelSlot which, bool visible)
{
    QWidget* w = slot(which);
    // A call that changes nothing returns here, so listeners never see a repeated signal for the
    // same state.
    if (w->isVisible() == visible)
        return;
    // The rectangle is recomputed before showing, so a panel that was hidden during a resize still
    // appears in its current place.
    w->setGeometry(slot_rect(which));
    w->setVisible(visible);
    // Raised on show, so the panel shown most recently lies above the other overlays.
    if (visible)
        w->raise();
    emit panel_visibility_changed(which, visible);
}

bool OverlayLayer::panel_visible(PanelSlot which) const
{
    return slot(which)->isVisible();
}

void OverlayLayer::hide_all()
{
    // Goes through show_panel(), so a signal is emitted for each panel that was visible, and none
    // for panels already hidden.
    for (size_t i = 0; i < slots_.size(); ++i)
        show_panel(static_cast<PanelSlot>(i), false);
}

void OverlayLayer::set_size(PanelSlot which, QSize size)
{
    // The stored size is in design pixels; slot_rect() applies scale_ when it places the widget.
    slots_[index(which)].size = size;
    slot(which)->setGeometry(slot_rect(which));
}

void OverlayLayer::set_scale(double factor)
{
    scale_ = factor;
    // Every slot is re-placed, since all offsets and sizes in slot_rect() depend on scale_.
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].widget->setGeometry(slot_rect(static_cast<PanelSlot>(i)));
}

void OverlayLayer::set_settings_offset(int pixels)
{
    settings_offset_ = pixels;
    slot(PanelSlot::Settings)->setGeometry(slot_rect(PanelSlot::Settings));
}

QRect OverlayLayer::slot_rect(PanelSlot which) const
{
    const QSize size = scaled(slots_[index(which)].size, scale_);
    // Under the choosers' drop-downs, and under the top bar.
    const int under_choosers = scaled(54, scale_);
    const int under_top_bar = scaled(120, scale_);
    switch (which) {
    case PanelSlot::Settings:
        // Parked with its left edge on the window's right edge until it slides in.
        return QRect(window_.right() + 1 - settings_offset_, window_.top(), size.width(), window_.height());
    case PanelSlot::FormatList:
        return QRect(work_area_.left() + scaled(16, scale_), work_area_.top() + under_choosers, size.width(),
                     size.height());
    case PanelSlot::Shortcuts:
        return QRect(file_column_.left(), file_column_.top() + under_choosers, size.width(), size.height());
    default: {
        // A centred panel never exceeds the working area. For example, with the area at left 200,
        // width 800, and a panel width of 420, x is 200 + (800 - 420) / 2 = 390.
        const int w = std::min(size.width(), work_area_.width());
        const int h = std::min(size.height(), work_area_.height());
        return QRect(work_area_.left() + (work_area_.width() - w) / 2, work_area_.top() + under_top_bar, w, h);
    }
    }
}

void OverlayLayer::relayout(const QRect& window, const QRect& work_area, const QRect& file_column)
{
    // Only the rectangles are stored; each slot's geometry is then recomputed from them below.
    window_ = window;
    work_area_ = work_area;
    file_column_ = file_column;
    // A resize parks the settings panel again, without a slide.
    settings_offset_ = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].widget->setGeometry(slot_rect(static_cast<PanelSlot>(i)));
}
