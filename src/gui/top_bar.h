#pragma once
#include "app/status_kind.h"

#include <QColor>
#include <QWidget>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

// The bar over the editor, 120 high at the design size, laid out at its design places: the machine
// chooser, the gear (settings), the pencil (keyboard for the editor), the menu
// button and the plot; below them the status line, the flow LED and the loaded file's name.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 120;

    explicit TopBar(QWidget* parent);

    QComboBox* machine_dropdown() const { return machine_dropdown_; }
    QToolButton* settings_button() const { return settings_; }
    QToolButton* edit_button() const { return edit_; }
    QToolButton* menu_button() const { return menu_; }
    // Shows and hides the backplot beside the editor; checked while it shows.
    QToolButton* plot_button() const { return plot_; }

    // The status line, coloured by what it means (read from across the shop): red
    // failed or cancelled, amber held by the machine, yellow transferring, green
    // finished, white idle (orange idle in the Mazatrol formats). A long text shrinks,
    // then wraps onto two lines, rather than being cut.
    void set_status(const QString& text, bool mazatrol);
    void set_status_kind(StatusKind kind);
    QString status() const;
    QLabel* status_label() const { return status_; }
    static QColor status_colour(StatusKind kind, bool mazatrol);
    // A short note under the status line, such as why a tap was refused, in place of
    // the file's name for a few seconds. It never waits for an answer, so a running
    // send goes on.
    static constexpr int kNoteMs = 4000;
    void show_note(const QString& text);
    QLabel* note() const { return note_; }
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
    void fit_status();
    void apply_status_colour();
    void hide_note();

    QComboBox* machine_dropdown_ = nullptr;
    QToolButton* settings_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* menu_ = nullptr;
    QToolButton* plot_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* led_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLabel* file_name_ = nullptr;
    QLabel* note_ = nullptr;
    QTimer* note_timer_ = nullptr;
    QString file_name_text_;
    bool led_on_ = false;
    StatusKind status_kind_ = StatusKind::Idle;
    bool mazatrol_ = false;
};
