#pragma once
#include "files/folder_listing.h"

#include <QString>
#include <vector>

// A folder chooser made for a finger: one folder at a time, its sub-folders in large
// rows, "Up Level.." to go up, and the folder shown is the one chosen. Built over the
// browser's listing, so folders come in the same order as in the file column.
class FolderChooser {
public:
    // Starts in the folder given, or the nearest one above it that exists; the root
    // when none does (an empty start included).
    explicit FolderChooser(const QString& start_folder);

    // The folder shown, with its trailing delimiter: what choosing returns.
    const QString& folder() const { return folder_; }
    // "Up Level.." (except at the root), then the sub-folders by name; never files.
    const std::vector<ListItem>& items() const { return items_; }

    // Enters a sub-folder or goes up; another index changes nothing.
    void open_item(int index);
    // Shows a folder: the nearest existing one at or above it.
    void go_to(const QString& folder);

private:
    QString folder_;
    std::vector<ListItem> items_;
};
