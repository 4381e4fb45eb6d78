#pragma once
#include <QWidget>

struct DeletePanel;
class QLabel;
class QPushButton;

// The delete panel's widgets, built into the frame's delete slot: "Delete File?", the
// full path of the file Delete removes, and the Cancel and Delete buttons. The panel
// itself is the confirmation.
class DeletePanelView : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kSize{300, 180};

    explicit DeletePanelView(QWidget* slot);

    void show_state(const DeletePanel& panel);

    QWidget* slot() const { return slot_; }
    QLabel* caption() const { return caption_; }
    QLabel* file() const { return file_; }
    QPushButton* delete_button() const { return delete_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    QWidget* slot_;
    QLabel* caption_ = nullptr;
    QLabel* file_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
