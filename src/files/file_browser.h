#pragma once
#include "files/folder_listing.h"
#include "base/path_style.h"

#include <QString>
#include <QObject>
#include <functional>
#include <vector>

struct FilesContext;

// The host's "cd folder, then cd ..": the parent of a folder that can be entered,
// without a trailing delimiter except at the root, where the root comes back.
// Links are followed as entering them would. Throws FileError when the folder
// cannot be entered. The process's working directory is left alone.
QString system_parent_folder(const QString& folder);

// The file browser: the list of one folder, its filter and what clicks on it do.
// The view shows items() and forwards its events to the methods below.
class FileBrowser : public QObject {
    Q_OBJECT
public:
    explicit FileBrowser(FilesContext& ctx);

    // The filter field's text.
    QString filter_text;
    // The window is on screen: folders are listed only from then on, as a list
    // nobody sees would be read for nothing.
    bool window_shown = false;

    const std::vector<ListItem>& items() const { return items_; }
    // The list's selected item, -1 for none.
    int selected_index() const { return selected_; }
    // The item that received the last click; forgotten whenever the list is rebuilt.
    int last_clicked_index() const { return last_clicked_; }
    const ListItem* last_clicked_item() const;
    // The view moved the selection without a click (a press before a long tap).
    void select(int index);

    // current_folder := path with a trailing delimiter (the home folder for an empty
    // path); lists nothing.
    void set_current_folder(const QString& path);
    // Makes a folder current and rebuilds the list (once the window has been shown).
    void list_folder(const QString& path);
    // Goes to a folder and shows the directory shortcut that names it, if any.
    void go_to_folder(const QString& path);

    QString filter_mask() const;
    QString file_mask() const;
    // The folder and name of the clicked file while it is the selected item; empty
    // otherwise, so a press on another item never offers the earlier file.
    QString selected_file_path() const;
    // Enters a folder, goes up, or loads a file.
    void open_list_item(int index);

    // Events of the list and the filter field.
    void item_click(int index);
    void double_click();
    void long_tap();
    void right_swipe() { double_click(); }
    // The left button released with Ctrl held.
    void ctrl_click_release();
    void filter_changed(const QString& text);
    void clear_filter();
    void filter_button_click();


signals:
    // The view redraws the list, or only the selected item.
    void list_changed();
    void selection_changed();

private:
    QString item_path(int index) const;
    bool valid(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

    FilesContext& ctx_;
    std::vector<ListItem> items_;
    int selected_ = -1;
    int last_clicked_ = -1;
};
