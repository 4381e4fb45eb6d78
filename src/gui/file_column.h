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
    QListWidget* list() const { return list_; }
    void show_items(const std::vector<ListItem>& items);

private:
    QWidget* top_row_ = nullptr;
    QListWidget* list_ = nullptr;
};
