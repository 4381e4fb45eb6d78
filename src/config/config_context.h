#pragma once
#include "base/base_context.h"
#include "config/directory_shortcuts.h"
#include "config/machine_format.h"
#include "config/machine_list.h"
#include "config/profile_file.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

// What the settings models tell the layers above them. The application wiring
// listens; in a test nobody may.
class ConfigEvents : public QObject {
    Q_OBJECT
signals:
    // A machine format was read into the panel: the browser starts at its folder and
    // the port shows its state (opened first when it was closed).
    void format_loaded();
    // A machine format was written: the port reopens with the new values and resets.
    void format_saved();
    // The file browser should show a folder, entering it (go) or listing it as it is.
    void go_to_folder(const QString& folder);
    void list_folder(const QString& folder);
    // The folder the caption names may have changed.
    void folder_changed();
    // The panel's values or its title changed by other means than the panel's own
    // controls (a load, a save, a script): the panel shows them again.
    void panel_changed();
};

inline constexpr int kDefaultScriptMemoryLimitMB = 512;

// The settings slice: the current machine format as the panel shows it, its run-time
// copies, the format list and the directory shortcuts.
struct ConfigContext : BaseContext {
    explicit ConfigContext(Host& host_);

    MachineFormat panel;          // what the settings panel shows: the live store of the format
    FormatCopy copy;              // run-time copies of the port and transfer values
    bool settings_changed = false; // an edit in the panel not yet saved
    bool auto_keyboard = true;     // "AutoKeyboard" of the global section
    int touch_scale = 0;           // "TouchScale" of the global section: 0 Auto, else a percentage
    // "ScriptMemoryLimitMB" of the global section: the most a script engine may hold.
    int script_memory_limit_mb = kDefaultScriptMemoryLimitMB;

    QStringList machine_list;     // names in the machine-format list
    QString machine_dropdown;     // the dropdown's one entry: the current format's name
    bool machine_dropdown_has_entry = true;
    bool machine_dropdown_selected = true;
    QStringList port_list;        // the port field's drop-down items
    QString settings_title;       // "Settings: " + the format name, over the settings panel

    // Where the file browser goes when the format names no default folder: the file
    // system's root is no place to look for programs.
    QString home_folder = QDir::homePath();

    ConfigEvents events;          // reports to the layers above
    ProfileCache ini_cache;       // dnc.ini as last parsed, kept while the file is unchanged

    MachineFormatList machine_formats{*this};
    DirectoryShortcuts shortcuts{*this};

    // The folder the file browser shows for the current format: its default folder, or
    // the home folder when it names none (an empty value, which reads as the root).
    QString default_folder() const;

    void go_to_folder(const QString& folder) { emit events.go_to_folder(folder); }
    void list_folder(const QString& folder) { emit events.list_folder(folder); }
    void folder_changed() { emit events.folder_changed(); }
    void panel_changed() { emit events.panel_changed(); }
};
