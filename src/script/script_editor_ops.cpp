/*
 * Carries out the script library's editor calls on ctx.document and keeps the script engine's
 * memory count in step with the text. Every call here that changes line text measures the lines
 * involved with line_cost before and after, and passes the difference to the engine through grew.
 * Calls that only read return the document's answers directly. Files come in through
 * read_whole_file, which turns away devices, pipes and sockets before opening and stops reading at
 * the room the engine has left.
 */
#include "script/script_editor_ops.h"

#include "script/script_context.h"
#include "files/file_error.h"
#include "files/regular_file.h"
#include "script/script_engine.h"
#include "transfer/line_report.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>

namespace script_ops {

namespace {

// What line n takes in the editor: its text and its entry in the line table; 0 for a
// line the editor does not have.
qint64 line_cost(const ProgramDocument& doc, int n)
{
    if (n < 1 || n > doc.line_count())
        return 0;
    // The UTF-8 byte count plus 16 for the table entry: "G01 X1" costs 6 + 16 = 22.
    return static_cast<qint64>(doc.line_utf8(n).size()) + 16;
}

qint64 lines_cost(const ProgramDocument& doc, int first, int last)
{
    qint64 total = 0;
    // The range is clamped to existing lines, so a range with first past last, or no overlap with
    // the text, costs 0.
    for (int n = std::max(first, 1); n <= std::min(last, doc.line_count()); ++n)
        total += line_cost(doc, n);
    return total;
}

// Tells the script engine how much the editor grew (or shrank) in a library call.
void grew(ScriptContext& ctx, qint64 bytes)
{
    // With no engine, nothing is recorded.
    if (ctx.script.engine)
        ctx.script.engine->note_editor_growth(bytes);
}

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

QByteArray read_whole_file(const QString& path, qint64 max_bytes)
{
    const auto too_large = [&] {
        return FileRefused(QStringLiteral("\"%1\" is larger than the %2 MB a script may still take under its memory limit")
                               .arg(path)
                               .arg(max_bytes >> 20)
                               .toStdString());
    };
    // Asked before opening: opening a pipe waits for a writer, and a device may never end.
    struct stat st {};
    // When stat fails, nothing is refused here and opening decides; directories also pass on to
    // open_regular_file.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw FileRefused(
            QStringLiteral("Cannot open file \"%1\". It is a device, pipe or socket, not a program file.").arg(path).toStdString());
    QFile file(path);
    const QString refused = open_regular_file(file);
    if (!refused.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, refused));
    // A file already larger than the bound is refused before any byte is read.
    if (file.size() > max_bytes)
        throw too_large();
    // Read in pieces up to the bound: a file that grows while it is read stops there.
    QByteArray data;
    constexpr qint64 piece = qint64(1) << 20;
    for (;;) {
        const qint64 at = data.size();
        // Each pass reads up to 1 MB and shrinks the buffer to what came. With a 2 MB bound and a
        // file that grows to 2.5 MB, the third read brings the size to 2.5 MB and the next pass
        // throws.
        if (at > max_bytes)
            throw too_large();
        data.resize(at + piece);
        const qint64 n = file.read(data.data() + at, piece);
        if (n < 0)
            throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
        data.resize(at + n);
        if (n == 0)
            break;
    }
    // Catches a final piece that crossed the bound just before the end of file.
    if (data.size() > max_bytes)
        throw too_large();
    return data;
}

QByteArray read_whole_file(ScriptContext& ctx, const QString& path)
{
    // The engine's room is clamped to the qint64 range; without an engine the bound is unlimited.
    const qint64 room = ctx.script.engine ? static_cast<qint64>(std::min<size_t>(ctx.script.engine->room_left(),
                                                                                 size_t(std::numeric_limits<qint64>::max())))
                                          : std::numeric_limits<qint64>::max();
    return read_whole_file(path, room);
}

QString GetLine(ScriptContext& ctx, int Index)
{
    return ctx.document.line_text(Index);
}

void SetLine(ScriptContext& ctx, int Index, const QString& Line)
{
    const qint64 before = line_cost(ctx.document, Index);
    ctx.document.set_line(Index, Line);
    grew(ctx, line_cost(ctx.document, Index) - before);
}

void InsertLine(ScriptContext& ctx, const QString& S)
{
    // The document moves the caret down with its line.
    ProgramDocument& doc = ctx.document;
    // A caret past the last line inserts at line_count + 1, which appends; the new line's cost is
    // read at its own position.
    const int at = std::min(doc.caret_line(), doc.line_count() + 1);
    doc.insert_line(at, S);
    grew(ctx, line_cost(doc, at));
}

void DeleteLine(ScriptContext& ctx, int Index)
{
    // The cost is read before deleting because the line is gone afterwards, and it is reported as
    // a shrink.
    const qint64 before = line_cost(ctx.document, Index);
    ctx.document.delete_line(Index);
    grew(ctx, -before);
}

void AddLine(ScriptContext& ctx, const QString& Line)
{
    ctx.document.append_line(Line);
    grew(ctx, line_cost(ctx.document, ctx.document.line_count()));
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
    const int line = ctx.document.caret_line();
    const qint64 before = line_cost(ctx.document, line);
    ctx.document.set_line(line, S);
    grew(ctx, line_cost(ctx.document, line) - before);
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
    const qint64 before = lines_cost(ctx.document, 1, ctx.document.line_count());
    ctx.document.clear();
    grew(ctx, -before);
}

void LoadFile(ScriptContext& ctx, const QString& Filename)
{
    // Reading comes first, so a refused or unreadable file leaves the document and its path
    // unchanged.
    const QByteArray data = read_whole_file(ctx, Filename);
    const qint64 before = lines_cost(ctx.document, 1, ctx.document.line_count());
    ctx.document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    grew(ctx, lines_cost(ctx.document, 1, ctx.document.line_count()) - before);
    // The path is set only after the bytes have loaded.
    ctx.document.set_file_path(Filename);
}

void AddFile(ScriptContext& ctx, const QString& Filename)
{
    const QByteArray data = read_whole_file(ctx, Filename);
    // A separate document splits the file into lines, which are then appended one by one; only the
    // added lines are counted.
    ProgramDocument added;
    added.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    for (int n = 1; n <= added.line_count(); ++n)
        ctx.document.append_line(added.line_text(n));
    grew(ctx, lines_cost(added, 1, added.line_count()));
}

void change_selected_lines(ScriptContext& ctx, const std::function<void()>& change)
{
    const ProgramDocument& doc = ctx.document;
    // The range is taken once, before the change, and the same line numbers are measured before
    // and after it.
    const int first = doc.has_selection() ? doc.selection_start_line() : doc.caret_line();
    const int last = doc.has_selection() ? doc.selection_end_line() : doc.caret_line();
    const qint64 before = lines_cost(doc, first, last);
    change();
    grew(ctx, lines_cost(doc, first, last) - before);
}

void TriggerAutoSave(ScriptContext& ctx, const QString& Filename)
{
    // Only the document's file path is set here.
    ctx.document.set_file_path(Filename);
}

void Note(ScriptContext& ctx, const QString& S)
{
    report_status(ctx, S);
}

} // namespace script_ops
