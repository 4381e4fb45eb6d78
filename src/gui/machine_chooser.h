#pragma once
#include <QObject>

class FloatingList;
class MainWindow;
class QComboBox;

// The machine-format chooser of the top bar: its drop-down, drawn at scale 1.5, shows
// the current format; a tap opens the floating list of all formats under it and a
// double tap on a row makes that format current. A double tap on the drop-down reads
// the current format again from the file. The rules are SettingsPanelModel's.
class MachineChooser : public QObject {
    Q_OBJECT
public:
    explicit MachineChooser(MainWindow& window);

    QComboBox* dropdown() const;
    FloatingList* list() const { return list_; }

    // Shows the format list, the current name and whether the list is open.
    void refresh();
    // The window's display size changed.
    void rescaled();

private:
    void place_list();

    MainWindow& window_;
    FloatingList* list_ = nullptr;
};
