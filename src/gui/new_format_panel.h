#pragma once
#include <QWidget>

class MainWindow;
class QLineEdit;
class QPushButton;

// "New Machine Format Name:": the name of a new format, typed on the on-screen
// keyboard, with OK (the default button) and Cancel. It lies over the settings panel.
class NewFormatPanel : public QWidget {
    Q_OBJECT
public:
    explicit NewFormatPanel(MainWindow& window);

    QLineEdit* name_field() const { return name_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }

    void refresh();

private:
    MainWindow& window_;
    QLineEdit* name_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
