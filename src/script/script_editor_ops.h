#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

struct ScriptContext;

// What scripts do to the program in the editor. Lines are numbered from 1. A line the
// editor does not have throws std::out_of_range ("List index out of bounds (n)"); a
// file that cannot be read throws FileError. Either ends the script run.
namespace script_ops {

QString GetLine(ScriptContext& ctx, int Index);
void SetLine(ScriptContext& ctx, int Index, const QString& Line);
// Inserts S in front of the caret's line; the caret moves down with its line.
void InsertLine(ScriptContext& ctx, const QString& S);
void DeleteLine(ScriptContext& ctx, int Index);
void AddLine(ScriptContext& ctx, const QString& Line);
int LineCount(ScriptContext& ctx);
// The caret's line; an empty text when the editor has no lines.
QString CurrentLine(ScriptContext& ctx);
void SetCurrentLine(ScriptContext& ctx, const QString& S);
int CurrentLineNum(ScriptContext& ctx);
// Caret to the start of line Index, clamped to the editor's lines; no selection.
void GotoLine(ScriptContext& ctx, int Index);
// The lines holding the selection's start and end; the caret's line without one.
int SelectStart(ScriptContext& ctx);
int SelectEnd(ScriptContext& ctx);
void SelectLines(ScriptContext& ctx, int StartLine, int EndLine);
void SelectAll(ScriptContext& ctx);
// Empties the editor; the current file name and the text-modified flag stay.
void ClearEditor(ScriptContext& ctx);
// The file's lines replace the editor's text and the file becomes the current file.
void LoadFile(ScriptContext& ctx, const QString& Filename);
// The file's lines go after the editor's last line; the current file stays.
void AddFile(ScriptContext& ctx, const QString& Filename);
// Runs an NC word operation that rewrites the selected lines (or the caret's line), so
// that what the editor grows by counts against the script memory limit.
void change_selected_lines(ScriptContext& ctx, const std::function<void()>& change);
void TriggerAutoSave(ScriptContext& ctx, const QString& Filename);
void Note(ScriptContext& ctx, const QString& S);

// A file a script may not read whole: a device or a pipe, which may never end (and a
// pipe would not even open until something writes to it), or a file larger than what
// is left under the script memory limit.
class FileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a file of at most max_bytes; throws FileError naming the file
// and the reason when it cannot be opened or read, FileRefused as above.
QByteArray read_whole_file(const QString& path, qint64 max_bytes);
// The same within what the script engine has left under its limit.
QByteArray read_whole_file(ScriptContext& ctx, const QString& path);

} // namespace script_ops
