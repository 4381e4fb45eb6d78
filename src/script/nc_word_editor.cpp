/*
 * Carries each public word operation to the editor lines. The changing calls pack their arguments
 * into a param_rec through run, and apply_to_selected_lines passes each line of the range through
 * apply_to_line's switch to the matching _S string function, then writes the result back. The
 * reading calls apply the _S readers to the caret line's text only.
 */
#include "script/nc_word_editor.h"
#include "base/program_document.h"
#include "script/nc_word_strings.h"

#include <string>

namespace nc_words {

namespace {

// Any code outside the listed ones, proc_none included, returns the line unchanged, so the line is
// still written back with the same text.
QString apply_to_line(const param_rec& rec, const QString& line)
{
    switch (rec.proc) {
    case proc_front: return Front_S(rec.s1, line);
    case proc_remove: return Remove_S(rec.s1, line);
    case proc_rear: return Rear_S(rec.s1, line);
    case proc_strip_spaces: return StripSpaces_S(line);
    case proc_add_spaces: return AddSpaces_S(line);
    case proc_strip_comment: return StripComment_S(line);
    case proc_change_v: return ChangeV_S(rec.s1, rec.f1, rec.f2, rec.i1, line);
    case proc_offset: return offset_line("Offset", rec.s1, rec.f1, line);
    case proc_scale: return scale_line("Scale", rec.s1, rec.f1, line);
    case proc_replace_value: return ReplaceValue_S(rec.s1, rec.f1, line);
    case proc_rotate: return Rotate_S(rec.f1, line);
    default: return line;
    }
}

// Only ChangeV reads f2 and i1. Rotate passes its angle in f1 with an empty s1, so each proc takes
// its arguments from fixed fields.
void run(ProgramDocument& doc, int proc, const QString& s1 = QString(), double f1 = 0.0, double f2 = 0.0, int i1 = 0)
{
    param_rec rec;
    rec.proc = proc;
    rec.i1 = i1;
    rec.s1 = s1;
    rec.f1 = f1;
    rec.f2 = f2;
    apply_to_selected_lines(doc, rec);
}

QString caret_line_text(const ProgramDocument& doc)
{
    return doc.line_text(doc.caret_line());
}

} // namespace

void apply_to_selected_lines(ProgramDocument& doc, param_rec& rec)
{
    const int start = doc.has_selection() ? doc.selection_start_line() : doc.caret_line();
    const int end = doc.has_selection() ? doc.selection_end_line() : doc.caret_line();
    for (int n = start; n <= end; ++n) {
        const QString line = doc.line_text(n);
        QString result;
        try {
            result = apply_to_line(rec, line);
        } catch (const ScriptConversionError& e) {
            throw ScriptConversionError(std::string(e.what()) + " in line " + std::to_string(n));
        }
        // Each line is written as soon as it is converted, so a later throw cannot roll the
        // earlier lines back.
        doc.set_line(n, result);
    }
    // Only a range of several lines is selected again; a single line leaves the selection as
    // set_line left it.
    if (start != end)
        doc.select_lines(start, end);
    // Reached only after every line succeeded; after a throw the record keeps its values.
    rec = param_rec{};
}

double GetValue(const ProgramDocument& doc, const QString& Address)
{
    return GetValue_S(Address, caret_line_text(doc));
}

bool HasAddress(const ProgramDocument& doc, const QString& Address)
{
    return HasAddress_S(Address, caret_line_text(doc));
}

QString GetComment(const ProgramDocument& doc)
{
    return GetComment_S(caret_line_text(doc));
}

void StripComment(ProgramDocument& doc)
{
    run(doc, proc_strip_comment);
}

void StripSpaces(ProgramDocument& doc)
{
    run(doc, proc_strip_spaces);
}

void AddSpaces(ProgramDocument& doc)
{
    run(doc, proc_add_spaces);
}

void Front(ProgramDocument& doc, const QString& f)
{
    run(doc, proc_front, f);
}

void Rear(ProgramDocument& doc, const QString& r)
{
    run(doc, proc_rear, r);
}

void Remove(ProgramDocument& doc, const QString& Address)
{
    run(doc, proc_remove, Address);
}

QString ReplaceValue(ProgramDocument& doc, const QString& Address, double Value)
{
    run(doc, proc_replace_value, Address, Value);
    // The result is fixed empty text; the change itself goes through run like the other
    // operations.
    return QString();
}

void Offset(ProgramDocument& doc, const QString& Address, double Value)
{
    run(doc, proc_offset, Address, Value);
}

void Scale(ProgramDocument& doc, const QString& Address, double Value)
{
    run(doc, proc_scale, Address, Value);
}

void ChangeV(ProgramDocument& doc, const QString& Address, double OldValue, double NewValue, int NumFormat)
{
    run(doc, proc_change_v, Address, OldValue, NewValue, NumFormat);
}

void Rotate(ProgramDocument& doc, double Angle)
{
    run(doc, proc_rotate, QString(), Angle);
}

} // namespace nc_words
