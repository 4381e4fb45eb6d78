#pragma once
#include <QString>

class AppContext;

// Scripts steering the transfer. They run the transfer's own code inside the script
// call, so the send engine's event pumping keeps the buttons live meanwhile.
namespace script_ops {

// Sends the editor's program now and returns when the send has ended. With flag 1 the
// send waits for the machine's XON instead and starts when it comes.
void Punch(AppContext& ctx, int flag = 0);
void FinishedSending(AppContext& ctx);
// The Reset button.
void Cancel(AppContext& ctx);
// Asks Abort or Ignore with S; Abort halts the running script. Either way the
// transfer is asked to stop.
void Stop(AppContext& ctx, const QString& S);
// Halts the running script and closes the script output file.
void ScriptReset(AppContext& ctx);
// Straight onto the wire: no line end, no delay, no handshake.
void Output(AppContext& ctx, const QString& S);
void SendXon(AppContext& ctx);
void SendXoff(AppContext& ctx);
// Blocks without handling events.
void Wait(int Milliseconds);
// Sends a file's lines past the output filter; false when it could not be opened.
bool SendFile(AppContext& ctx, const QString& Filename);
void AddMultiFile(AppContext& ctx, const QString& Filename);
void AddBatchFile(AppContext& ctx, const QString& Filename);
// Loads the queue's last file and sends it as Send does, waiting for the machine.
void PunchMulti(AppContext& ctx);
bool IsFirstLine(AppContext& ctx);
bool IsLastLine(AppContext& ctx);
// Item 1: "Strip Blank Lines"; item 2: start the next send at the caret. Value 0 or 1.
void DNCSetting(AppContext& ctx, int Item, int Value);

} // namespace script_ops
