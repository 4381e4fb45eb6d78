#pragma once
#include "base/path_style.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct ConfigContext;

// A named folder the browser reaches in one step.
struct Shortcut {
    QString description;
    QString path;
    bool operator==(const Shortcut&) const = default;
};

// One value of the "Dirs" section: the description before the first comma, the path
// after it. Nothing for an empty value or one without a comma.
std::optional<Shortcut> parse_shortcut_value(const QString& value);
// The first row whose path names the folder, both completed and, in the Windows
// style, compared without regard to letter case; -1 when none does.
int find_shortcut_row(const std::vector<Shortcut>& rows, const QString& folder, PathStyle style);

// The directory shortcuts: the working grid of the shortcut editor, the floating
// list and the drop-down of the browser column. The view shows the state and
// calls the handlers.
class DirectoryShortcuts : public QObject {
    Q_OBJECT
public:
    explicit DirectoryShortcuts(ConfigContext& ctx);

    // The editor's grid: the working copy that Save writes and folder matching searches.
    std::vector<Shortcut> grid;
    int selected_row = -1;
    QString description_field;
    QString path_field;
    bool editor_visible = false;

    // The floating list: the descriptions as last loaded.
    QStringList list_items;
    int list_selected = -1;
    bool list_visible = false;

    // The drop-down: no entry, or one selected entry (a description or empty).
    bool dropdown_has_entry = false;
    QString dropdown_text;

    // Reads the "Dirs" section into the grid, the list and the drop-down, then
    // goes to the current format's default folder.
    void LoadDirectories();
    // Lists the folder of the shortcut the drop-down shows.
    void go_to_shortcut();
    void show_shortcut_name(const QString& text);
    void delete_grid_row(int row);

    void open_shortcut_list();
    // Closes the floating list when it is open (a tap beside it, a refusal).
    void close_shortcut_list();
    void pick_shortcut_item(int index);
    void choose_picked_shortcut();
    void release_on_shortcut_list(bool left_button, bool ctrl_held);

    void open_shortcut_editor();
    void select_grid_row(int row);
    void add_grid_row();
    void edit_grid_row();
    void remove_grid_row();
    void move_grid_row_up();
    void move_grid_row_down();
    // Asks the view for a folder (path_folder_wanted); its answer comes to
    // set_path_folder, at once or later.
    void choose_path_folder();
    // The folder chosen for the path field, with its trailing delimiter; empty: none.
    void set_path_folder(const QString& folder);
    void save_shortcuts();
    void close_shortcut_editor();

signals:
    // The grid, the list or the drop-down changed: the views show them again.
    void changed();
    // The fields the operator typed in have closed: the on-screen keyboard may go.
    void typing_finished();
    // The operator asked to choose the path field's folder, starting from `start`.
    void path_folder_wanted(const QString& start);

private:
    // The file cannot hold a comma in a description; false (after saying so) when it has one.
    bool description_storable(const QString& description);
    void swap_selected_with(int other);
    void notify();

    ConfigContext& ctx_;
};
