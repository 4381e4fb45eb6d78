#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

// The bar over the editor, 120 high at the design size, laid out at its design places: the machine
// chooser, the gear (settings), the pencil (keyboard for the editor) and the menu
// button; below them the status line, the flow LED and the loaded file's name.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 120;

    explicit TopBar(QWidget* parent);

    QComboBox* machine_dropdown() const { return machine_dropdown_; }
    QToolButton* settings_button() const { return settings_; }
    QToolButton* edit_button() const { return edit_; }
    QToolButton* menu_button() const { return menu_; }

    // The status line: yellow, or orange in the Mazatrol formats; it sizes itself to its text.
    void set_status(const QString& text, bool mazatrol);
    QString status() const;
    void set_flow_led(bool on);
    bool flow_led() const { return led_on_; }
    // The name of the loaded file without its folder; shortened in the middle when it
    // does not fit, the whole name staying in the tool tip.
    void set_file_name(const QString& name);
    QString file_name() const { return file_name_text_; }
    // The window's display size changed: the pictures and texts are fitted again.
    void rescaled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_file_name();

    QComboBox* machine_dropdown_ = nullptr;
    QToolButton* settings_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* menu_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* led_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLabel* file_name_ = nullptr;
    QString file_name_text_;
    bool led_on_ = false;
};
