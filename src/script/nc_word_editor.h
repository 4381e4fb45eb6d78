#pragma once
#include <QString>

class ProgramDocument;

// The NC word operations on the program in the editor. The reading ones look at the
// caret's line; the changing ones rewrite every line of the selection (or the caret's
// line when nothing is selected) through apply_to_selected_lines. A line the editor
// does not have - any line of an empty editor - throws std::out_of_range ("List index
// out of bounds (n)"); a conversion error stops the run at its line, the lines above
// it already changed.
namespace nc_words {

// Operation codes carried in param_rec::proc.
enum LineProc : int {
    proc_none = 0,
    proc_front = 1,
    proc_remove = 2,
    proc_rear = 3,
    proc_strip_spaces = 4,
    proc_add_spaces = 5,
    proc_strip_comment = 6,
    proc_change_v = 7,
    proc_offset = 8,
    proc_scale = 9,
    proc_replace_value = 10,
    proc_rotate = 11,
};

// One editor-wide operation and its arguments.
struct param_rec {
    int proc = proc_none;
    int i1 = 0;      // ChangeV's number format
    QString s1;      // the address, or the text to add
    double f1 = 0.0; // the value, offset, factor, old value or angle
    double f2 = 0.0; // ChangeV's new value
};

// Runs the record's operation over the selected lines, selects a multi-line range
// again afterwards and clears the record.
void apply_to_selected_lines(ProgramDocument& doc, param_rec& rec);

double GetValue(const ProgramDocument& doc, const QString& Address);
bool HasAddress(const ProgramDocument& doc, const QString& Address);
QString GetComment(const ProgramDocument& doc);

void StripComment(ProgramDocument& doc);
void StripSpaces(ProgramDocument& doc);
void AddSpaces(ProgramDocument& doc);
void Front(ProgramDocument& doc, const QString& f);
void Rear(ProgramDocument& doc, const QString& r);
void Remove(ProgramDocument& doc, const QString& Address);
// Declared for scripts with a result: always an empty string.
QString ReplaceValue(ProgramDocument& doc, const QString& Address, double Value);
void Offset(ProgramDocument& doc, const QString& Address, double Value);
void Scale(ProgramDocument& doc, const QString& Address, double Value);
void ChangeV(ProgramDocument& doc, const QString& Address, double OldValue, double NewValue, int NumFormat);
void Rotate(ProgramDocument& doc, double Angle);

} // namespace nc_words
