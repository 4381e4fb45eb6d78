#pragma once
#include "base/main_form_state.h"
#include "base/program_document.h"
#include "base/version_info.h"
#include "config/directory_shortcuts.h"
#include "config/machine_format.h"
#include "config/machine_list.h"
#include "files/file_browser.h"
#include "files/program_files.h"
#include "mazatrol/mazatrol_files.h"
#include "mazatrol/mazatrol_protocol.h"
#include "script/script_state.h"
#include "transfer/data_module.h"
#include "transfer/transfer_state.h"

#include <QString>
#include <QStringList>
#include <memory>

class Host;
class SerialPort;

// Everything the program keeps for its whole run, in one object: a test builds a
// fresh one, so no state leaks between cases and nothing lives in globals.
class AppContext {
public:
    AppContext(Host& host, std::unique_ptr<SerialPort> port);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Host& host;

    QString data_folder;    // folder of dnc.ini, with its trailing delimiter
    QString install_folder; // the executable's folder, with its trailing delimiter
    VersionInfo version;

    TransferState transfer;
    MachineFormat panel; // what the settings panel shows: the live store of the format
    FormatCopy copy;     // run-time copies of the port and transfer values
    bool settings_changed = false;
    bool auto_keyboard = true;

    QStringList machine_list;     // names in the machine-format list
    QString machine_dropdown;     // the dropdown's one entry: the current format's name
    bool machine_dropdown_has_entry = true;
    bool machine_dropdown_selected = true;
    QStringList port_list;        // the port field's drop-down items

    QString settings_title;       // "Settings: " + the format name, over the settings panel
    QString current_folder;       // the file browser's folder, with its trailing delimiter

    ProgramDocument document;
    MazatrolFiles mazatrol;
    MainFormState form;
    TDataModule1 data;

    // The file browser, the save and delete panels, the machine-format list and
    // the directory shortcuts; each model keeps its own view state.
    FileBrowser browser{*this};
    ProgramFiles files{*this};
    MachineFormatList machine_formats{*this};
    DirectoryShortcuts shortcuts{*this};
    // The Mazatrol block exchange; last, as it hooks into the timers and the save panel.
    MazatrolExchange mazatrol_exchange{*this};

    // The script engine, the hooks' flags and the scripts' shared state. Declared last so
    // the engine goes first: finalisers of script objects can still reach the rest.
    ScriptState script;

    QString ini_path() const { return data_folder + QStringLiteral("dnc.ini"); }
};
