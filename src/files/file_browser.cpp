/*
 * Keeps the file browser's list of one folder in step with the shared FilesContext. The current
 * folder lives in the context, while the items, the selection and the last clicked index live
 * here. list_folder is where the list is rebuilt: it resets both indices, refreshes the save
 * panel's folder label, and then tells the context, the view and ProgramFiles. A click selects an
 * item and then enters it, goes up, or hands a file to ProgramFiles; a double click opens the
 * item; a long tap or a Ctrl release opens the delete panel. filter_changed stores the text that
 * feeds both listing masks and relists the folder.
 */
#include "files/file_browser.h"

#include "files/files_context.h"
#include "files/file_error.h"
#include "files/file_masks.h"

#include <QDir>
#include <QFileInfo>

// The error text picks its reason from the folder's state: missing, not a folder, or a folder
// without search permission.
QString system_parent_folder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isExecutable())
        throw FileError(QStringLiteral("Cannot enter folder \"%1\". %2")
                            .arg(folder, !info.exists() ? QStringLiteral("No such file or directory")
                                         : !info.isDir()    ? QStringLiteral("Not a directory")
                                                            : QStringLiteral("Permission denied")));
    // Entering the folder resolves links, so ".." is taken from where it really is.
    const QString real = QDir(folder).canonicalPath();
    // canonicalPath is empty when the folder cannot be resolved, and the absolute path is used
    // then. For a link /l that points to /x/y, the result is /x, not /.
    return parent_path(real.isEmpty() ? QDir(folder).absolutePath() : real, host_path_style);
}

FileBrowser::FileBrowser(FilesContext& ctx) : ctx_(ctx) {}

const ListItem* FileBrowser::last_clicked_item() const
{
    // Points into items_, so the next list_folder leaves the pointer dangling.
    return valid(last_clicked_) ? &items_[static_cast<size_t>(last_clicked_)] : nullptr;
}

void FileBrowser::select(int index)
{
    // An out-of-range index clears the selection instead of keeping the old one.
    selected_ = valid(index) ? index : -1;
}

QString FileBrowser::item_path(int index) const
{
    // No range check is made here; the only caller has already checked the index. current_folder
    // ends with a delimiter, so concatenation forms the path.
    return ctx_.current_folder + items_[static_cast<size_t>(index)].text;
}

void FileBrowser::set_current_folder(const QString& path)
{
    ctx_.current_folder = with_trailing_delimiter(path.isEmpty() ? ctx_.home_folder : path, host_path_style);
}

QString FileBrowser::filter_mask() const
{
    return ::filter_mask(filter_text);
}

QString FileBrowser::file_mask() const
{
    return ::file_mask(filter_mask(), filter_text, ctx_.panel.default_ext, ctx_.panel.filter_files);
}

void FileBrowser::list_folder(const QString& path)
{
    set_current_folder(path);
    // Before the window is shown, only the folder is recorded; the items, the indices and the
    // label keep their old values.
    if (!window_shown)
        return;
    items_.clear();
    // Both indices point into the old list, so they are reset before it is replaced.
    selected_ = -1;
    last_clicked_ = -1;
    items_ = list_folder_items(ctx_.current_folder, filter_mask(), file_mask());
    // The label is set before folder_changed, so listeners already see the new folder text.
    ctx_.files.save_panel.folder_label = wrap_path(ctx_.current_folder, host_path_style);
    ctx_.folder_changed();
    emit list_changed();
    ctx_.files.save_panel_folder_listed();
}

void FileBrowser::go_to_folder(const QString& path)
{
    if (path.isEmpty())
        return;
    // The typed path is completed and put into the held letter case before the shortcut lookup.
    const QString folder = held_folder_case(complete_folder_path(path, QString(), host_path_style), host_path_style);
    const int row = find_shortcut_row(ctx_.shortcuts.grid, folder, host_path_style);
    // A folder that a shortcut names is listed only if it exists; otherwise the shortcut's name
    // shows and the list stays. A folder without a shortcut is listed even when missing, which
    // leaves just the up-level entry.
    if (row >= 0) {
        ctx_.shortcuts.show_shortcut_name(ctx_.shortcuts.grid[static_cast<size_t>(row)].description);
        if (QFileInfo(folder).isDir()) {
            set_current_folder(folder);
            list_folder(folder);
        }
        return;
    }
    ctx_.shortcuts.show_shortcut_name(QString());
    list_folder(folder);
}

QString FileBrowser::selected_file_path() const
{
    // Suppose a click on file 3 is followed by a press on item 5: selected_ is 5 and last_clicked_
    // is 3, so the result is empty.
    if (!valid(selected_) || selected_ != last_clicked_)
        return QString();
    const ListItem* item = last_clicked_item();
    if (!item || item->kind != ListItemKind::File)
        return QString();
    return item_path(last_clicked_);
}

void FileBrowser::open_list_item(int index)
{
    if (!valid(index))
        return;
    // The item is copied because list_folder below replaces items_, and a reference into the old
    // list would dangle.
    const ListItem item = items_[static_cast<size_t>(index)];
    switch (item.kind) {
    case ListItemKind::Folder:
        list_folder(ctx_.current_folder + item.text);
        break;
    case ListItemKind::UpLevel:
        // Going up asks the system, so links resolve as a shell's cd .. would. A folder that
        // cannot be entered throws FileError to the caller.
        list_folder(with_trailing_delimiter(system_parent_folder(ctx_.current_folder), host_path_style));
        break;
    case ListItemKind::File:
        selected_ = index;
        emit selection_changed();
        ctx_.files.load_program(ctx_.current_folder + item.text);
        break;
    }
}

void FileBrowser::item_click(int index)
{
    if (!valid(index))
        return;
    last_clicked_ = index;
    selected_ = index;
    // The item is copied for the same reason as in open_list_item: list_folder replaces items_.
    const ListItem item = items_[static_cast<size_t>(index)];
    switch (item.kind) {
    case ListItemKind::Folder:
        list_folder(ctx_.current_folder + item.text);
        break;
    case ListItemKind::UpLevel:
        // A single click goes up by the path text alone through parent_folder, whereas
        // open_list_item asks the system.
        list_folder(parent_folder(ctx_.current_folder, host_path_style));
        break;
    case ListItemKind::File:
        // ProgramFiles decides what a file click does, such as retargeting an open save or delete
        // panel.
        ctx_.files.file_clicked(ctx_.current_folder, item.text);
        break;
    }
}

void FileBrowser::double_click()
{
    // While the save or delete panel is open, a double click does nothing.
    if (ctx_.files.save_panel.visible || ctx_.files.delete_panel.visible)
        return;
    if (last_clicked_item())
        run_reporting_file_errors(ctx_.host, [this] { open_list_item(last_clicked_); });
}

void FileBrowser::long_tap()
{
    if (!valid(selected_))
        return;
    // The path is empty when the selected item is not the one clicked last or is not a file. The
    // delete panel then opens without a path, and delete_from_panel shows a notice.
    ctx_.files.open_delete_panel(selected_file_path());
}

void FileBrowser::ctrl_click_release()
{
    const QString path = selected_file_path();
    // Unlike long_tap, no panel opens without a file.
    if (path.isEmpty())
        return;
    ctx_.files.open_delete_panel(path);
}

void FileBrowser::filter_changed(const QString& text)
{
    filter_text = text;
    list_folder(ctx_.current_folder);
}

void FileBrowser::clear_filter()
{
    filter_changed(QString());
}

void FileBrowser::filter_button_click()
{
    // Relists the folder with the filter text as it is, without changing it.
    list_folder(ctx_.current_folder);
}
