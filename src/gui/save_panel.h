#pragma once
#include <QWidget>

struct SavePanel;
class QLabel;
class QLineEdit;
class QPushButton;

// The save panel's widgets, built into the frame's save slot: the caption ("Save As:"
// or "Save Mazatrol To:"), the folder the file goes into, the name field and the
// Cancel and Save buttons. It shows the panel's state and reports the buttons; the
// rules are the program-files code's.
class SavePanelView : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kSize{320, 190};

    explicit SavePanelView(QWidget* slot);

    void show_state(const SavePanel& panel);

    QWidget* slot() const { return slot_; }
    QLabel* caption() const { return caption_; }
    QLabel* folder() const { return folder_; }
    QLineEdit* name_field() const { return name_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The folder as the label shows it, without the wrapping marks.
    QString folder_text() const { return folder_path_; }

private:
    QWidget* slot_;
    QLabel* caption_ = nullptr;
    QLabel* folder_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString folder_path_;
};

// A path as a label shows it: unchanged, with a break allowed after every delimiter so
// a long path wraps at a folder boundary.
QString breakable_path(const QString& path);
