#include "script/script_editor_ops.h"

#include "script/script_context.h"
#include "files/file_error.h"
#include "files/regular_file.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace script_ops {

namespace {

[[noreturn]] void list_index_error(int n)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(n - 1) + ")");
}

void check_line(const ProgramDocument& doc, int n)
{
    if (n < 1 || n > doc.line_count())
        list_index_error(n);
}

} // namespace

QByteArray read_whole_file(const QString& path)
{
    return read_regular_file(path);
}

QString GetLine(ScriptContext& ctx, int Index)
{
    return ctx.document.line_text(Index);
}

void SetLine(ScriptContext& ctx, int Index, const QString& Line)
{
    ctx.document.set_line(Index, Line);
}

void InsertLine(ScriptContext& ctx, const QString& S)
{
    // The document moves the caret down with its line.
    ProgramDocument& doc = ctx.document;
    doc.insert_line(std::min(doc.caret_line(), doc.line_count() + 1), S);
}

void DeleteLine(ScriptContext& ctx, int Index)
{
    ctx.document.delete_line(Index);
}

void AddLine(ScriptContext& ctx, const QString& Line)
{
    ctx.document.append_line(Line);
}

int LineCount(ScriptContext& ctx)
{
    return ctx.document.line_count();
}

QString CurrentLine(ScriptContext& ctx)
{
    if (ctx.document.empty())
        return QString();
    return ctx.document.line_text(ctx.document.caret_line());
}

void SetCurrentLine(ScriptContext& ctx, const QString& S)
{
    ctx.document.set_line(ctx.document.caret_line(), S);
}

int CurrentLineNum(ScriptContext& ctx)
{
    return ctx.document.caret_line();
}

void GotoLine(ScriptContext& ctx, int Index)
{
    ProgramDocument& doc = ctx.document;
    if (doc.empty())
        return;
    const int target = std::clamp(Index, 1, doc.line_count());
    doc.set_caret(target, 0);
    doc.clear_selection();
}

int SelectStart(ScriptContext& ctx)
{
    const ProgramDocument& doc = ctx.document;
    return doc.has_selection() ? doc.selection_start_line() : doc.caret_line();
}

int SelectEnd(ScriptContext& ctx)
{
    const ProgramDocument& doc = ctx.document;
    return doc.has_selection() ? doc.selection_end_line() : doc.caret_line();
}

void SelectLines(ScriptContext& ctx, int StartLine, int EndLine)
{
    ProgramDocument& doc = ctx.document;
    // The selection runs from the start of StartLine to the end of EndLine, so both
    // must be lines the editor has; a start before line 1 starts at the text's start.
    check_line(doc, EndLine);
    const int first = std::max(StartLine, 1);
    check_line(doc, first);
    doc.select_lines(first, EndLine);
}

void SelectAll(ScriptContext& ctx)
{
    ctx.document.select_all();
}

void ClearEditor(ScriptContext& ctx)
{
    ctx.document.clear();
}

void LoadFile(ScriptContext& ctx, const QString& Filename)
{
    const QByteArray data = read_whole_file(Filename);
    ctx.document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    ctx.form.set_current_file(Filename);
}

void AddFile(ScriptContext& ctx, const QString& Filename)
{
    const QByteArray data = read_whole_file(Filename);
    ProgramDocument added;
    added.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    for (int n = 1; n <= added.line_count(); ++n)
        ctx.document.append_line(added.line_text(n));
}

void TriggerAutoSave(ScriptContext& ctx, const QString& Filename)
{
    ctx.form.set_current_file(Filename);
}

void Note(ScriptContext& ctx, const QString& S)
{
    ctx.form.show_status(S);
}

} // namespace script_ops
