#pragma once
#include "app/keyboard_model.h"

#include <QWidget>
#include <vector>

class QAbstractButton;
class QPushButton;

// The on-screen keyboard, docked inside the main window on its bottom edge: a window of
// its own could not be placed on Wayland and would take the focus from the field on
// X11. Its keys never take the focus. It draws the model's layout and captions and
// reports each key's code; the window decides what the key does.
class KeyboardView : public QWidget {
    Q_OBJECT
public:
    KeyboardView(const KeyboardModel& model, QWidget* parent);

    // Shows the model's layout (or hides) and the letters' captions for its shift.
    void refresh();
    // Takes the keyboard's size for a window of this size and sits centred on its bottom edge.
    void place(QSize window_size);
    // The key named so ("Q", "<bs", "&123", "Shift") in the layout on show; none when hidden.
    QAbstractButton* key(const QString& accessible_name) const;

signals:
    void key_pressed(int code);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pad {
        QWidget* widget = nullptr;
        const KeyboardLayoutDesign* design = nullptr;
        std::vector<QPushButton*> keys; // in the design's order
    };
    void build(Pad& pad, const KeyboardLayoutDesign& design, const QString& name);
    void lay_out(Pad& pad);

    const KeyboardModel& model_;
    Pad letters_;
    Pad numbers_;
    Pad symbols_;
};
