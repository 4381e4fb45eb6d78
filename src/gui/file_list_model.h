#pragma once
#include "files/folder_listing.h"

#include <QAbstractListModel>
#include <vector>

// The file column's list as a model over the browser's items: no widget or item
// object per file, so a folder of many thousand programs lists and scrolls quickly.
// The browser keeps the items; the model is told when they are rebuilt.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The item's kind (ListItemKind as an int) and its detail text.
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int DetailRole = Qt::UserRole + 2;

    explicit FileListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // The browser's items; the vector must outlive the model or be replaced.
    void show(const std::vector<ListItem>* items);
    // The items were rebuilt in place.
    void rebuilt();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const ListItem* item(const QModelIndex& index) const;

    const std::vector<ListItem>* items_ = nullptr;
};
