#pragma once
#include "script/script_value.h"
#include "script/spreadsheet_link.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class ScriptEngine;

// The four points of a transfer where a machine format's scripts run, numbered as the
// loading routine knows them.
enum ScriptSlot : int {
    slot_input_filter = 1,  // InputFilter: every received line
    slot_output_filter = 2, // OutputFilter: every sent line
    slot_send_event = 3,    // SendEvent: once per press of Send
    slot_receive_event = 4, // ReceiveEvent: once per press of Receive
};

// Everything the scripting keeps for the whole run of the program.
class ScriptState {
public:
    ScriptState();
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    // The one script engine of the process; made by the window's creation (or on first
    // use where there is no window).
    std::unique_ptr<ScriptEngine> engine;

    // Per hook: its script is the one loaded in the engine and it loaded without error.
    std::array<bool, 4> script_ready{};
    bool& ready(int slot) { return script_ready[static_cast<size_t>(slot - 1)]; }
    bool ready(int slot) const { return script_ready[static_cast<size_t>(slot - 1)]; }

    // A send or receive event script runs as a started script: its transfer waits in
    // its start until it has ended, and the port's events wait with it.
    bool event_script_running = false;

    // The line a filter script works on; keeps its last value between runs.
    QString io_line;
    Global_Script_Record globals;

    // Files queued by AddMultiFile and AddBatchFile; absent until the first of them.
    std::optional<QStringList> pending_file_queue;

    // The one text file scripts write with CreateFile, WriteToFile and CloseFile.
    std::unique_ptr<QFile> script_output_file;
    bool output_file_writable = false;

    SpreadsheetLink spreadsheet_link;

    // The host's "open": a document in its application, or a program started with
    // the parameter. Tests replace it so nothing is launched.
    std::function<void(const QString& file, const QString& param)> shell_open;
};
