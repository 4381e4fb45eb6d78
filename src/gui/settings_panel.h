#pragma once
#include "app/settings_panel_model.h"

#include <QPointer>
#include <QWidget>
#include <map>

class MainWindow;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

// The settings panel: it slides in from the right edge in half a second, with its
// header (New, Delete, the Save arrow and "Settings: " + the format's name) over a body
// that scrolls by dragging, kinetically and without scroll bars. Its controls show
// and edit the values of SettingsPanelModel; the rules are all there.
class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 330;
    static constexpr int kHeaderHeight = 111;
    static constexpr int kSlideMs = 500;
    static constexpr int kEdgeGap = 10;

    explicit SettingsPanel(MainWindow& window);

    QToolButton* new_button() const { return new_; }
    QToolButton* delete_button() const { return delete_; }
    QToolButton* save_button() const { return save_; }
    QLabel* title() const { return title_; }
    QScrollArea* body() const { return body_; }
    QToolButton* folder_button() const { return folder_; }
    QPushButton* shortcuts_button() const { return shortcuts_; }
    // The control that edits a value: a box, a field, a drop-down, or for a pair of
    // radio buttons the one that sets the value true.
    QWidget* control(PanelField field) const;
    // The field's text box (the port drop-down's own field for the port).
    QLineEdit* text_field(PanelField field) const;
    bool sliding() const;

    // Shows the model's values and title.
    void refresh();
    // The window's display size changed.
    void rescaled();
    // Scrolls so that the field stands above a keyboard of this height.
    void reveal(QWidget* field, int keyboard_height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_header();
    void build_body();
    QLabel* add_label(const QString& name, const QString& caption, bool heading = false);
    void add_separator();
    QLineEdit* add_field(PanelField field, const QString& name, const QString& caption, int target, bool numeric);
    QAbstractButton* add_box(PanelField field, const QString& name, const QString& caption);
    void add_radio_pair(PanelField field, const char* a_name, const char* a_caption, bool a_means,
                        const char* b_name, const char* b_caption, bool side_by_side);
    void slide(bool open);
    void fill_port_list();
    void keep_room_for_keyboard();

    MainWindow& window_;
    SettingsPanelModel& model_;
    // The model goes with the window's context, before the window's child widgets.
    QPointer<SettingsPanelModel> alive_;
    QVBoxLayout* rows_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* body_ = nullptr;
    QToolButton* new_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* save_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* folder_ = nullptr;
    QPushButton* shortcuts_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* file_type_ = nullptr;
    std::map<PanelField, QWidget*> controls_;
    std::map<PanelField, QLineEdit*> fields_;
    // A radio pair: the button that means true and the one that means false.
    std::map<PanelField, std::pair<QAbstractButton*, QAbstractButton*>> radios_;
    QVariantAnimation* slide_ = nullptr;
    bool parking_ = false;
};
