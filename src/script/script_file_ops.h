#pragma once
#include <QString>

struct ScriptContext;

// The script output file, opening files through the desktop, the folder-list
// functions and the format settings scripts can change. File errors throw FileError,
// which ends the script run.
namespace script_ops {

// Closes the output file when it is open, then creates Filename (emptied when it
// exists) for writing. The file is written in place as the lines come, not replaced
// at the end: it is a log a script appends to across a transfer.
void CreateFile(ScriptContext& ctx, const QString& Filename);
// Closes the output file when it is open, then opens the existing Filename for
// reading; writing to it fails.
void OpenFile(ScriptContext& ctx, const QString& Filename);
// S and CR LF in the 8-bit code page, handed to the system (write(2), every byte
// checked) before the call returns; a failure throws FileError with the system's reason.
void WriteToFile(ScriptContext& ctx, const QString& S);
// Puts a file written with CreateFile on disk (fsync) and closes it; a failure either
// step reports throws FileError with the system's reason (the file is closed anyway).
void CloseFile(ScriptContext& ctx);
void ExecuteFile(ScriptContext& ctx, const QString& Filename, const QString& Param);

// The folder and name of the file-list item last clicked, while the list has a
// selection; empty otherwise.
QString FileNameFromList(ScriptContext& ctx);

// The settings panel's default folder and extension fields. Writing one counts as an
// edit of the format.
QString DefaultDir(ScriptContext& ctx);
void SetDefaultDir(ScriptContext& ctx, const QString& text);
QString DefaultExt(ScriptContext& ctx);
void SetDefaultExt(ScriptContext& ctx, const QString& text);

} // namespace script_ops
