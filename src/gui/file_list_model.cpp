/*
 * Shows a vector of ListItem owned elsewhere as a flat list model, without copying it. The owner
 * hands over the vector with show() and calls rebuilt() after changing it in place. Each row reads
 * its item directly through item(), which checks the row's bounds, so a null vector or a stale
 * index yields an empty row.
 */
#include "gui/file_list_model.h"

void FileListModel::show(const std::vector<ListItem>* items)
{
    // A full reset makes attached views drop their cached rows and ask rowCount and data again for
    // the new vector.
    beginResetModel();
    items_ = items;
    endResetModel();
}

void FileListModel::rebuilt()
{
    // The pointer stays the same but the size and contents may not, so views must be reset.
    beginResetModel();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !items_)
        return 0;
    return static_cast<int>(items_->size());
}

const ListItem* FileListModel::item(const QModelIndex& index) const
{
    // Out-of-range rows can reach the model while a reset is under way; they get nullptr rather
    // than reading past the vector.
    if (!items_ || !index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(items_->size()))
        return nullptr;
    return &(*items_)[static_cast<size_t>(index.row())];
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    const ListItem* i = item(index);
    if (!i)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Assistive technology reads the file or folder name as the item's name.
        return i->text;
    case Qt::AccessibleDescriptionRole:
        switch (i->kind) {
        case ListItemKind::UpLevel: return QStringLiteral("Go up one folder");
        case ListItemKind::Folder: return QStringLiteral("Folder");
        case ListItemKind::File: return QStringLiteral("File ") + i->detail;
        }
        return {};
    case Qt::ToolTipRole:
        // Two spaces part name and detail, so a detail of "2 KB" shows "name  2 KB".
        return i->detail.isEmpty() ? i->text : i->text + QStringLiteral("  ") + i->detail;
    case KindRole:
        return static_cast<int>(i->kind);
    case DetailRole:
        return i->detail;
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!item(index))
        return Qt::NoItemFlags;
    // Rows are never editable, and a row outside the items cannot be selected.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
