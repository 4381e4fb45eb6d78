#pragma once
#include <QObject>

class FloatingList;
class MainWindow;
class QComboBox;

// The shortcut chooser at the top of the file column: its drop-down, drawn at scale 1.5,
// shows the shortcut whose folder the browser shows (or nothing); a tap opens the
// floating list of shortcuts, and a double tap on a row takes the browser there.
class ShortcutChooser : public QObject {
    Q_OBJECT
public:
    explicit ShortcutChooser(MainWindow& window);

    QComboBox* dropdown() const { return dropdown_; }
    FloatingList* list() const { return list_; }

    void refresh();
    // The window's display size changed.
    void rescaled();

protected:
    // Ctrl with a release on the list puts the keyboard away.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& window_;
    QComboBox* dropdown_ = nullptr;
    FloatingList* list_ = nullptr;
    QObject* list_viewport_ = nullptr;
};
