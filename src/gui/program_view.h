#pragma once
#include "base/program_editor.h"
#include "gui/mouse_gesture_input.h"
#include "gui/touch_pan_input.h"

#include <QAbstractScrollArea>

class ProgramDocument;
class TouchMenu;

// The program editor: a view over the program document that paints only the lines in
// sight, so a program of millions of lines scrolls and edits as quickly as a short one.
// Keys, the mouse and touches go to the ProgramEditor model; a finger pans with kinetic
// scrolling, a double tap selects the word, a long tap opens a menu sized for a finger;
// the left mouse button held still opens the same menu, as does the right button.
// While the document is read-only nothing edits and clicks leave the caret alone.
class ProgramView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ProgramView(ProgramDocument& document, QWidget* parent = nullptr);
    ~ProgramView() override;

    ProgramEditor& editor() { return editor_; }
    const ProgramEditor& editor() const { return editor_; }

    // Clipboard actions, as the keys and the touch menu run them.
    void copy();
    void cut();
    void paste();

    // Geometry, for the tests and the accessibility interface.
    int line_height() const;
    int first_visible_line() const;
    int visible_line_count() const;
    QRect caret_rect() const; // in viewport coordinates
    TextPos position_at(QPoint viewport_point) const;
    QRect character_rect(TextPos pos) const; // in viewport coordinates
    void scroll_to(TextPos pos);
    // How much of the viewport's bottom lies under the on-screen keyboard: the caret
    // and the selection are kept above it, and the last lines can scroll above it.
    void set_covered_bottom(int pixels);
    int covered_bottom() const { return covered_bottom_; }
    TouchMenu* touch_menu() const { return menu_; }

signals:
    void clicked();           // a click or tap put the caret somewhere
    void key_released();      // any key released in the editor
    void changed_by_touch();  // the touch menu or a shortcut changed the text
    void find_requested();    // Ctrl+F or the touch menu
    void go_to_line_requested();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void touch_released(const TouchPanInput::Release& release);
    void long_tap(QPoint at);
    void open_menu(QPoint viewport_point);
    bool navigation_key(QKeyEvent* event);
    bool editing_key(QKeyEvent* event);
    void update_scroll_ranges();
    void ensure_caret_visible();
    int uncovered_height() const;
    int text_x(const QString& line, int column) const;
    int column_at_x(const QString& line, int x) const;
    void caret_or_selection_changed();
    void notify_accessibility_of_text();

    ProgramDocument& document_;
    ProgramEditor editor_;
    TouchPanInput* touch_ = nullptr;
    MouseGestureInput* mouse_ = nullptr;
    TouchMenu* menu_ = nullptr;
    bool mouse_selecting_ = false;
    bool mouse_dragged_ = false;
    bool mouse_in_selection_ = false; // the press may be the start of a hold for Copy
    int covered_bottom_ = 0;
    QPoint mouse_press_at_;
};
