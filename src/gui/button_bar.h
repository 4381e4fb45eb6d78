#pragma once
#include <QWidget>
#include <vector>

class QPushButton;

// The transfer buttons, designed 80 x 44 and drawn at the window's display size, taking no focus, flowing from the right edge: Reset,
// Send, Receive, Save, Clear. They wrap to a second row when the bar is too narrow.
class ButtonBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{80, 44};

    explicit ButtonBar(QWidget* parent);

    QPushButton* reset() const { return buttons_[0]; }
    QPushButton* send() const { return buttons_[1]; }
    QPushButton* receive() const { return buttons_[2]; }
    QPushButton* save() const { return buttons_[3]; }
    QPushButton* clear() const { return buttons_[4]; }

    // The height the buttons need at the bar's present width (1.5 button heights on one
    // row, 2.6 wrapped).
    int normal_height() const;
    // The height the buttons would need at a given width, at their present size.
    int normal_height_for(int width) const;
    QSize button_size() const;
    // Where the leftmost button starts in a bar of this width.
    int buttons_left_for(int width) const;
    // The buttons changed size: they flow again.
    void rescaled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_buttons();
    std::vector<QPushButton*> buttons_;
};
