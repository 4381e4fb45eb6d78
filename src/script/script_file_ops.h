#pragma once
#include <QString>

class AppContext;

// The script output file, opening files through the desktop, the folder-list
// functions and the format settings scripts can change. File errors throw FileError,
// which ends the script run.
namespace script_ops {

// Closes the output file when it is open, then creates Filename (emptied when it
// exists) for writing.
void CreateFile(AppContext& ctx, const QString& Filename);
// Closes the output file when it is open, then opens the existing Filename for
// reading; writing to it fails.
void OpenFile(AppContext& ctx, const QString& Filename);
// S and CR LF in the 8-bit code page, on disk before the call returns.
void WriteToFile(AppContext& ctx, const QString& S);
void CloseFile(AppContext& ctx);
void ExecuteFile(AppContext& ctx, const QString& Filename, const QString& Param);

// The folder and name of the file-list item last clicked, while the list has a
// selection; empty otherwise.
QString FileNameFromList(AppContext& ctx);

// The settings panel's default folder and extension fields. Writing one counts as an
// edit of the format.
QString DefaultDir(AppContext& ctx);
void SetDefaultDir(AppContext& ctx, const QString& text);
QString DefaultExt(AppContext& ctx);
void SetDefaultExt(AppContext& ctx, const QString& text);

} // namespace script_ops
