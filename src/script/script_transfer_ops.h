#pragma once
#include <QString>

struct ScriptContext;

// Scripts steering the transfer. They run the transfer's own code inside the script
// call, so the send engine's event pumping keeps the buttons live meanwhile.
namespace script_ops {

// Sends the editor's program now and returns when the send has ended. With flag 1 the
// send waits for the machine's XON instead and starts when it comes.
void Punch(ScriptContext& ctx, int flag = 0);
void FinishedSending(ScriptContext& ctx);
// The Reset button.
void Cancel(ScriptContext& ctx);
// Asks Abort or Ignore with S; Abort halts the running script. Either way the
// transfer is asked to stop.
void Stop(ScriptContext& ctx, const QString& S);
// Halts the running script and closes the script output file.
void ScriptReset(ScriptContext& ctx);
// Straight onto the wire: no line end, no delay, no handshake.
void Output(ScriptContext& ctx, const QString& S);
void SendXon(ScriptContext& ctx);
void SendXoff(ScriptContext& ctx);
// Pauses the script for that long: it steps aside and the event loop goes on, so
// that Reset can stop it; nothing else of the script runs meanwhile.
void Wait(ScriptContext& ctx, int Milliseconds);
// Sends a file's lines past the output filter; false when it could not be opened.
bool SendFile(ScriptContext& ctx, const QString& Filename);
void AddMultiFile(ScriptContext& ctx, const QString& Filename);
void AddBatchFile(ScriptContext& ctx, const QString& Filename);
// Loads the queue's last file and sends it as Send does, waiting for the machine.
void PunchMulti(ScriptContext& ctx);
bool IsFirstLine(ScriptContext& ctx);
bool IsLastLine(ScriptContext& ctx);
// Item 1: "Strip Blank Lines"; item 2: start the next send at the caret. Value 0 or 1.
void DNCSetting(ScriptContext& ctx, int Item, int Value);

} // namespace script_ops
