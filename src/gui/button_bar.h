#pragma once
#include <QWidget>
#include <vector>

class QPushButton;

// The transfer buttons, 80 x 40, taking no focus, flowing from the right edge: Reset,
// Send, Receive, Save, Clear. They wrap to a second row when the bar is too narrow.
class ButtonBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{80, 40};

    explicit ButtonBar(QWidget* parent);

    QPushButton* reset() const { return buttons_[0]; }
    QPushButton* send() const { return buttons_[1]; }
    QPushButton* receive() const { return buttons_[2]; }
    QPushButton* save() const { return buttons_[3]; }
    QPushButton* clear() const { return buttons_[4]; }

    // The height the buttons need at the bar's present width (60 on one row, 104 wrapped).
    int normal_height() const;
    // The height the buttons would need at a given width.
    static int normal_height_for(int width);
    // Where the leftmost button starts in a bar of this width.
    static int buttons_left_for(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_buttons();
    std::vector<QPushButton*> buttons_;
};
