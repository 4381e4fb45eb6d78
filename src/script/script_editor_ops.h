#pragma once
#include <QByteArray>
#include <QString>

class AppContext;

// What scripts do to the program in the editor. Lines are numbered from 1. A line the
// editor does not have throws std::out_of_range ("List index out of bounds (n)"); a
// file that cannot be read throws FileError. Either ends the script run.
namespace script_ops {

QString GetLine(AppContext& ctx, int Index);
void SetLine(AppContext& ctx, int Index, const QString& Line);
// Inserts S in front of the caret's line; the caret moves down with its line.
void InsertLine(AppContext& ctx, const QString& S);
void DeleteLine(AppContext& ctx, int Index);
void AddLine(AppContext& ctx, const QString& Line);
int LineCount(AppContext& ctx);
// The caret's line; an empty text when the editor has no lines.
QString CurrentLine(AppContext& ctx);
void SetCurrentLine(AppContext& ctx, const QString& S);
int CurrentLineNum(AppContext& ctx);
// Caret to the start of line Index, clamped to the editor's lines; no selection.
void GotoLine(AppContext& ctx, int Index);
// The lines holding the selection's start and end; the caret's line without one.
int SelectStart(AppContext& ctx);
int SelectEnd(AppContext& ctx);
void SelectLines(AppContext& ctx, int StartLine, int EndLine);
void SelectAll(AppContext& ctx);
// Empties the editor; the current file name and the text-modified flag stay.
void ClearEditor(AppContext& ctx);
// The file's lines replace the editor's text and the file becomes the current file.
void LoadFile(AppContext& ctx, const QString& Filename);
// The file's lines go after the editor's last line; the current file stays.
void AddFile(AppContext& ctx, const QString& Filename);
void TriggerAutoSave(AppContext& ctx, const QString& Filename);
void Note(AppContext& ctx, const QString& S);

// The whole content of a file; throws FileError naming the file and the reason.
QByteArray read_whole_file(const QString& path);

} // namespace script_ops
