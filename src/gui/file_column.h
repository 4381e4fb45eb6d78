#pragma once
#include <QWidget>

class QListWidget;
struct ListItem;

// The file column on the left, 249 wide: a top row of 115 (the shortcut chooser and the
// filter, which the file-panels part fills through top_row()) over the list of the
// current folder.
class FileColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 249;
    static constexpr int kTopRowHeight = 115;

    explicit FileColumn(QWidget* parent);

    QWidget* top_row() const { return top_row_; }
    // The place of the shortcut chooser in the top row, at (8, 7): designed 155 x 26
    // and drawn at scale 1.5. The shortcut part puts its drop-down in it.
    QWidget* shortcut_slot() const { return shortcut_slot_; }
    QListWidget* list() const { return list_; }
    void show_items(const std::vector<ListItem>& items);

private:
    QWidget* top_row_ = nullptr;
    QWidget* shortcut_slot_ = nullptr;
    QListWidget* list_ = nullptr;
};
