/*
 * Lets the user pick a folder by walking the tree. go_to settles on the nearest existing folder
 * and lists only its sub-folders; open_item moves down or up from there.
 */
#include "files/folder_chooser.h"

#include "base/path_style.h"

#include <QFileInfo>

namespace {

// No file name can hold the delimiter, so this mask lists no file at all.
const QString kNoFiles = QStringLiteral("/");

bool is_root(const QString& folder)
{
    return root_length(folder, host_path_style) == folder.size();
}

} // namespace

FolderChooser::FolderChooser(const QString& start_folder)
{
    go_to(start_folder);
}

void FolderChooser::go_to(const QString& folder)
{
    // An empty start becomes the root, and a relative one gets a leading delimiter, so "a/b"
    // becomes "/a/b/".
    QString f = with_trailing_delimiter(folder.isEmpty() ? QString(host_path_delimiter) : folder);
    if (root_length(f, host_path_style) == 0)
        f = QString(host_path_delimiter) + f;
    // Climbs one level per pass until a folder exists, stopping at the root.
    while (!is_root(f) && !QFileInfo(f).isDir())
        f = with_trailing_delimiter(parent_path(f, host_path_style));
    folder_ = f;
    // kNoFiles matches no name, so only folders come back.
    items_ = list_folder_items(folder_, QStringLiteral("*"), kNoFiles);
    // The listing always begins with the up-level entry; at the root there is nowhere to go, so it
    // is dropped.
    if (is_root(folder_) && !items_.empty() && items_.front().kind == ListItemKind::UpLevel)
        items_.erase(items_.begin());
}

void FolderChooser::open_item(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    const ListItem& item = items_[static_cast<size_t>(index)];
    if (item.kind == ListItemKind::UpLevel)
        go_to(parent_folder(folder_, host_path_style));
    else if (item.kind == ListItemKind::Folder)
        go_to(folder_ + item.text);
}
