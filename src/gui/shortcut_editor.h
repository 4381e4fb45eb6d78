#pragma once
#include <QWidget>

class MainWindow;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QToolButton;

// The shortcut editor, over the settings panel: the grid of shortcuts (description and
// path), Up and Down to move the selected row, Add, Edit, Remove, Save and Close, the
// description typed on the on-screen keyboard and the path chosen with Browse... (or
// typed). The rules are DirectoryShortcuts'.
class ShortcutEditor : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutEditor(MainWindow& window);

    QTableWidget* grid() const { return grid_; }
    QLineEdit* description_field() const { return description_; }
    QLineEdit* path_field() const { return path_; }
    QToolButton* up_button() const { return up_; }
    QToolButton* down_button() const { return down_; }
    QPushButton* button(const QString& caption) const;

    void refresh();

private:
    void fit_to_window();
    void reveal(QWidget* field, int keyboard_height);
    void keep_room_for_keyboard();

    MainWindow& window_;
    QScrollArea* scroll_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* path_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    std::vector<QPushButton*> buttons_;
};
