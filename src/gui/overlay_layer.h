#pragma once
#include <QRect>
#include <QWidget>
#include <array>

// The panels that appear over the main window. Each has a named slot: an empty
// container, hidden at first, that the part bringing the panel fills with its widgets
// (give the container a layout) and shows and hides with show_panel(). The frame puts
// every slot in place again whenever the window changes size, by the slot's placement:
//
//   Settings    on the right edge, the window's full height, sliding in from outside
//   FormatList  a floating list under the machine chooser
//   Shortcuts   a floating list in the file column, under its top row
//   Save, Delete, NewFormat, ShortcutEditor
//               centred over the working area (right of the file column, under the top bar)
//
// A part may ask for another size with set_size(), in design pixels: the layer draws
// every slot at the window's display size (set_scale). The settings panel's slide is
// driven through set_settings_offset(), in pixels on the screen. The on-screen keyboard always lies above the
// panels, so their fields can be typed into.
enum class PanelSlot { Settings, FormatList, Shortcuts, Save, Delete, NewFormat, ShortcutEditor };

class OverlayLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 7;

    explicit OverlayLayer(QWidget* host);

    QWidget* slot(PanelSlot which) const { return slots_[index(which)].widget; }
    void show_panel(PanelSlot which, bool visible);
    bool panel_visible(PanelSlot which) const;
    // Hides every panel (the hide_overlays of the window).
    void hide_all();
    void set_size(PanelSlot which, QSize design_size);
    void set_scale(double factor);
    double scale() const { return scale_; }
    // How far the settings panel has slid in from the right edge (0: out of sight).
    void set_settings_offset(int pixels);
    int settings_offset() const { return settings_offset_; }

    // The frame's areas, in the host's coordinates.
    void relayout(const QRect& window, const QRect& work_area, const QRect& file_column);
    QRect slot_rect(PanelSlot which) const;

signals:
    void panel_visibility_changed(PanelSlot which, bool visible);

private:
    static size_t index(PanelSlot which) { return static_cast<size_t>(which); }
    struct Slot {
        QWidget* widget = nullptr;
        QSize size;
    };
    std::array<Slot, kSlotCount> slots_{};
    QRect window_;
    QRect work_area_;
    QRect file_column_;
    int settings_offset_ = 0;
    double scale_ = 1.0;
};
