/*
 * Keeps the shortcuts of the "Dirs" section in three views: the editor's grid, the floating list
 * of descriptions, and the browser's one-entry drop-down. LoadDirectories fills the grid and the
 * list from the file and clears the drop-down. The editor handlers work on the grid and its two
 * fields, and save_shortcuts writes the grid back whole and then reloads. Choosing a list item
 * puts its description in the drop-down, and the matching grid row's folder is then listed through
 * the context. Each change emits changed so the views redraw.
 */
#include "config/directory_shortcuts.h"

#include "config/config_context.h"
#include "base/message_box.h"
#include "config/machine_list.h"
#include "config/profile_file.h"

#include <utility>

namespace {

const QString dirs_section = QStringLiteral("Dirs");

// Puts a path in the form used for comparison: completed with no base folder, then in the letter
// case the style holds folders in.
QString matching_form(const QString& path, PathStyle style)
{
    return held_folder_case(complete_folder_path(path, QString(), style), style);
}

} // namespace

std::optional<Shortcut> parse_shortcut_value(const QString& value)
{
    // Splits at the first comma only, so the path may hold more commas: "Jobs,C:\a,b" gives
    // description "Jobs" and path "C:\a,b".
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    return Shortcut{value.left(comma), value.mid(comma + 1)};
}

int find_shortcut_row(const std::vector<Shortcut>& rows, const QString& folder, PathStyle style)
{
    // The folder is converted once; each row's path is converted again at every comparison.
    const QString wanted = matching_form(folder, style);
    for (size_t i = 0; i < rows.size(); ++i)
        if (matching_form(rows[i].path, style) == wanted)
            return static_cast<int>(i);
    return -1;
}

DirectoryShortcuts::DirectoryShortcuts(ConfigContext& ctx) : ctx_(ctx) {}

void DirectoryShortcuts::notify()
{
    emit changed();
}

void DirectoryShortcuts::LoadDirectories()
{
    const ProfileFile ini(ctx_.ini_path(), ctx_.ini_cache);
    const QStringList keys = ini.read_section_keys(dirs_section);
    // Everything taken from the file is reset first, so a reload shows only what the file holds;
    // list_visible and editor_visible keep their values.
    dropdown_has_entry = false;
    dropdown_text.clear();
    grid.clear();
    selected_row = -1;
    list_items.clear();
    list_selected = -1;
    for (const QString& key : keys) {
        const std::optional<Shortcut> s = parse_shortcut_value(ini.read_string(dirs_section, key, QString()));
        // Values without a comma are skipped from both, so list item i and grid row i stay the
        // same shortcut.
        if (!s)
            continue;
        list_items.append(s->description);
        grid.push_back(*s);
    }
    notify();
    // Ends by entering the default folder, since the drop-down now has no entry to follow.
    ctx_.go_to_folder(ctx_.default_folder());
}

void DirectoryShortcuts::go_to_shortcut()
{
    // An empty entry stands for the default folder.
    if (!dropdown_has_entry)
        return;
    if (dropdown_text.isEmpty()) {
        ctx_.list_folder(ctx_.default_folder());
        return;
    }
    // The first row with that description wins, and a row with an empty path also falls back to
    // the default folder. A text that matches no row lists nothing.
    for (const Shortcut& s : grid) {
        if (s.description == dropdown_text) {
            ctx_.list_folder(s.path.isEmpty() ? ctx_.default_folder() : s.path);
            return;
        }
    }
}

void DirectoryShortcuts::show_shortcut_name(const QString& text)
{
    dropdown_has_entry = true;
    dropdown_text = text;
    notify();
}

void DirectoryShortcuts::delete_grid_row(int row)
{
    // After the erase the selection is pulled back inside the grid. For example, with five rows
    // and row 4 selected, deleting row 4 moves the selection to 3; an emptied grid gives -1.
    if (row < 0 || row >= static_cast<int>(grid.size()))
        return;
    grid.erase(grid.begin() + row);
    if (selected_row >= static_cast<int>(grid.size()))
        selected_row = static_cast<int>(grid.size()) - 1;
    notify();
}

void DirectoryShortcuts::open_shortcut_list()
{
    // One floating list at a time.
    ctx_.machine_formats.close_machine_list();
    if (list_visible) {
        list_visible = false;
    } else {
        list_visible = true;
    }
    notify();
}

void DirectoryShortcuts::close_shortcut_list()
{
    if (!list_visible)
        return;
    list_visible = false;
    notify();
}

void DirectoryShortcuts::pick_shortcut_item(int index)
{
    // Only records the pick; the range is checked when the pick is chosen.
    list_selected = index;
}

void DirectoryShortcuts::choose_picked_shortcut()
{
    // list_selected indexes list_items, which holds the descriptions of the last load, not the
    // grid being edited.
    if (list_selected < 0 || list_selected >= list_items.size())
        return;
    // The drop-down is set and the list closed before go_to_shortcut looks the description up in
    // the grid; folder_changed comes last.
    show_shortcut_name(list_items[list_selected]);
    list_visible = false;
    notify();
    go_to_shortcut();
    ctx_.folder_changed();
}

void DirectoryShortcuts::release_on_shortcut_list(bool left_button, bool ctrl_held)
{
    // Only a left-button release with Ctrl held ends the typing.
    if (left_button && ctrl_held)
        emit typing_finished();
}

void DirectoryShortcuts::open_shortcut_editor()
{
    editor_visible = true;
    notify();
}

void DirectoryShortcuts::select_grid_row(int row)
{
    if (row < 0 || row >= static_cast<int>(grid.size()))
        return;
    selected_row = row;
    description_field = grid[static_cast<size_t>(row)].description;
    path_field = grid[static_cast<size_t>(row)].path;
    notify();
}

bool DirectoryShortcuts::description_storable(const QString& description)
{
    if (!description.contains(u','))
        return true;
    // The file keeps description and path apart with the first comma.
    show_message(ctx_.host, QStringLiteral("Description Cannot Contain a Comma"), description, KindWarningOk);
    return false;
}

void DirectoryShortcuts::add_grid_row()
{
    // The keyboard is released first, even when the row is then refused.
    emit typing_finished();
    if (description_field.isEmpty() || path_field.isEmpty()) {
        show_error(ctx_.host, QStringLiteral("Need Description and Path"));
        return;
    }
    if (!description_storable(description_field))
        return;
    // The path is stored completed in the host's style.
    path_field = complete_folder_path(path_field, QString(), host_path_style);

    // Rows with an empty field go; the selection stays on its row when that row stays.
    std::vector<Shortcut> kept;
    int selected = -1;
    for (size_t i = 0; i < grid.size(); ++i) {
        if (grid[i].description.isEmpty() || grid[i].path.isEmpty())
            continue;
        // For example, rows A, (empty), C with C selected at 2 become A, C with the selection at
        // 1.
        if (static_cast<int>(i) == selected_row)
            selected = static_cast<int>(kept.size());
        kept.push_back(grid[i]);
    }
    grid = std::move(kept);
    selected_row = selected;
    // The new row goes last and is not selected.
    grid.push_back(Shortcut{description_field, path_field});
    notify();
}

void DirectoryShortcuts::edit_grid_row()
{
    // Replaces the selected row with both fields as typed; unlike add_grid_row, empty fields pass
    // and the path is not completed.
    if (selected_row < 0 || selected_row >= static_cast<int>(grid.size()))
        return;
    if (!description_storable(description_field))
        return;
    grid[static_cast<size_t>(selected_row)] = Shortcut{description_field, path_field};
    notify();
}

void DirectoryShortcuts::remove_grid_row()
{
    if (selected_row >= 0)
        delete_grid_row(selected_row);
}

void DirectoryShortcuts::swap_selected_with(int other)
{
    // Callers check that both indices are rows, so the selection follows the moved row.
    std::swap(grid[static_cast<size_t>(selected_row)], grid[static_cast<size_t>(other)]);
    selected_row = other;
    notify();
}

void DirectoryShortcuts::move_grid_row_up()
{
    if (selected_row > 0 && selected_row < static_cast<int>(grid.size()))
        swap_selected_with(selected_row - 1);
}

void DirectoryShortcuts::move_grid_row_down()
{
    if (selected_row >= 0 && selected_row + 1 < static_cast<int>(grid.size()))
        swap_selected_with(selected_row + 1);
}

void DirectoryShortcuts::choose_path_folder()
{
    emit path_folder_wanted(path_field);
}

void DirectoryShortcuts::set_path_folder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    path_field = folder;
    notify();
}

void DirectoryShortcuts::save_shortcuts()
{
    // The section is written anew, rows numbered from Dir0 in the grid's order, in one
    // replace of the file: a failure leaves every shortcut as it was.
    try {
        ProfileBatch batch(ProfileFile(ctx_.ini_path(), ctx_.ini_cache));
        // Erasing first drops keys beyond the new count: three rows write Dir0 to Dir2, and an old
        // Dir3 or Dir4 goes.
        batch.erase_section(dirs_section);
        for (size_t row = 0; row < grid.size(); ++row)
            batch.write_string(dirs_section, QStringLiteral("Dir") + QString::number(row),
                               grid[row].description + u',' + grid[row].path);
        batch.commit();
    } catch (const ProfileWriteError& e) {
        // The grid keeps the shortcuts, so Save can be pressed again.
        show_error(ctx_.host, QString::fromUtf8(e.what()));
        return;
    }
    // Reloading rebuilds the list and the drop-down from what was written and goes to the default
    // folder.
    LoadDirectories();
}

void DirectoryShortcuts::close_shortcut_editor()
{
    // Closing does not save; the grid keeps its edits until the next load replaces it.
    editor_visible = false;
    emit typing_finished();
    notify();
}
