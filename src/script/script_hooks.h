#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

struct ScriptContext;
class ScriptEngine;

// The four points where a machine format's scripts run during a transfer. Without a
// script named in the format each does nothing. An error raised while a script runs
// is not caught here: it ends the step that ran the script and reaches the top-level
// error handler.

// The process's one script engine, made on first use, with the memory limit of the
// settings ("ScriptMemoryLimitMB").
ScriptEngine& script_engine(ScriptContext& ctx);
// Makes the engine (the main window's creation does this).
void create_script_engine(ScriptContext& ctx);

// Global1 to Global9 := the integer 0.
void reset_script_globals(ScriptContext& ctx);
// Loads the script of hook 1 to 4 (ScriptSlot), replacing the loaded script. Every
// hook's ready flag is cleared first; a script that cannot be loaded is reported in a
// "Script Error" box and its hook stays off.
void load_script_hook(ScriptContext& ctx, int hook);

// The Send action, before the port is reopened: the send event runs, then the output
// filter is loaded for the lines that follow, then `then` goes on with the send. The
// send event may wait: this returns while it runs, and `then` follows its end. When
// it fails the error is shown, the send ends as failed and `then` does not run.
void start_send_hooks(ScriptContext& ctx, std::function<void()> then = {});
// The line to send after the output filter (the line itself when no filter runs),
// the filter run to its end at once.
QByteArray run_output_filter(ScriptContext& ctx, const QByteArray& line);
// The line through the output filter as a started script: `done` gets the line to
// send before this returns when the filter ends within its first slice, and otherwise
// from the event loop once the filter has ended. A failure within the first slice is
// thrown; a later one is shown, and `done` gets nullopt, as it does for a filter that
// Reset stopped. Inside another script's run the filter runs to its end at once.
void filter_output_line(ScriptContext& ctx, const QByteArray& line, std::function<void(std::optional<QByteArray>)> done);
// The Receive action, after the port has been opened: the receive event runs, then
// the input filter is loaded, then `then` goes on with the receive; as with the send.
void start_receive_hooks(ScriptContext& ctx, std::function<void()> then = {});
// The line to store after the input filter (the line itself when no filter runs),
// the filter run to its end at once.
QByteArray run_input_filter(ScriptContext& ctx, const QByteArray& line);
// The received line through the input filter as a started script, as
// filter_output_line does; a later failure loses that line only (`done` gets nullopt).
void filter_input_line(ScriptContext& ctx, const QByteArray& line, std::function<void(std::optional<QByteArray>)> done);
