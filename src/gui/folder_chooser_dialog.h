#pragma once
#include "files/folder_chooser.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// "Select Folder" for a finger: it covers the window, lists one folder's sub-folders in
// rows 60 high, a tap enters a folder or goes up, and "Select" takes the folder shown.
// The system's dialog is made for a mouse: its rows and buttons are too small to hit
// at 800 x 480.
class FolderChooserDialog : public QDialog {
    Q_OBJECT
public:
    FolderChooserDialog(const QString& start_folder, QWidget* window);

    // Modal: the folder chosen with its trailing delimiter, or empty when cancelled.
    static QString choose(const QString& start_folder, QWidget* window);

    QString folder() const { return chooser_.folder(); }
    QListWidget* list() const { return list_; }
    QPushButton* select_button() const { return select_; }
    QPushButton* cancel_button() const { return cancel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_folder();
    void show_path();

    FolderChooser chooser_;
    QLabel* path_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
