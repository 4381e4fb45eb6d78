// The ScriptDesignOps table: name, declared parameters and result kind of every
// function, in registration order, each with its thin wrapper.
#include "script/script_library.h"

#include "script/script_context.h"
#include "script/nc_word_editor.h"
#include "script/nc_word_strings.h"
#include "script/script_editor_ops.h"
#include "script/script_file_ops.h"
#include "script/script_transfer_ops.h"
#include "transfer/line_report.h"

namespace script_library {

namespace {

using R = Result;
using namespace script_ops;
namespace nc = nc_words;

// The empty result: a default-constructed ScriptResult holds std::monostate, which procedures and
// the functions declared R::nil hand back to the script.
const ScriptResult none{};

// The cast picks the qint64 alternative of ScriptResult explicitly, so a function declared
// R::integer gives the script an integer rather than a floating-point number or a truth value.
ScriptResult integer(int n)
{
    return static_cast<qint64>(n);
}

// Passes a status text on through report_status; it is where the spreadsheet functions report that
// the link could not be made, for example a missing workbook or sheet.
void status(ScriptContext& ctx, const QString& text)
{
    report_status(ctx, text);
}

// Wraps status for one context. The lambda holds ctx by reference, so it must not outlive the
// wrapper call it is made in. Each spreadsheet wrapper passes it straight on, where it becomes a
// temporary std::function bound to the const reference parameter for that one call.
auto status_of(ScriptContext& ctx)
{
    return [&ctx](const QString& text) { status(ctx, text); };
}

// Each handler is a captureless lambda, so it converts to the Handler function pointer. Lambdas
// returning none or integer(...) already deduce ScriptResult; the others name -> ScriptResult so
// that a QString, double or bool they return converts into the variant. The positions passed to
// c.text, c.number and c.integer follow the order of the params text, and each reader must match
// the declared type there. Every _S entry takes its line as the last argument; all of them but
// GetValue_S return the changed text instead of editing the document.
const Function table[] = {
    {"release_excel", "", R::none, [](Call& c) { c.ctx.script.spreadsheet_link.release_excel(); return none; }},
    {"GetValue", "Address: string", R::number,
     [](Call& c) -> ScriptResult { return nc::GetValue(c.ctx.document, c.text(0)); }},
    {"GetValue_S", "Address: string; S: string", R::number,
     [](Call& c) -> ScriptResult { return nc::GetValue_S(c.text(0), c.text(1)); }},
    {"GetMachineName", "", R::text, [](Call&) -> ScriptResult { return QString(); }},
    {"Stop", "S: string", R::none, [](Call& c) { Stop(c.ctx, c.text(0)); return none; }},
    {"ScriptReset", "", R::none, [](Call& c) { ScriptReset(c.ctx); return none; }},
    {"GetLine", "Index: Integer", R::text, [](Call& c) -> ScriptResult { return GetLine(c.ctx, c.integer(0)); }},
    {"StripComment", "", R::none, [](Call& c) { nc::StripComment(c.ctx.document); return none; }},
    {"StripComment_S", "Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::StripComment_S(c.text(0)); }},
    {"StripSpaces", "", R::none, [](Call& c) { nc::StripSpaces(c.ctx.document); return none; }},
    {"StripSpaces_S", "Line: string", R::text, [](Call& c) -> ScriptResult { return nc::StripSpaces_S(c.text(0)); }},
    {"CurrentLine", "", R::text, [](Call& c) -> ScriptResult { return CurrentLine(c.ctx); }},
    {"SetCurrentLine", "S: string", R::none, [](Call& c) { SetCurrentLine(c.ctx, c.text(0)); return none; }},
    // Declared without parameters; the operation's flag may follow and is 0 when left out.
    {"Punch", "", R::none, [](Call& c) { Punch(c.ctx, c.count() > 0 ? c.integer(0) : 0); return none; }, 1},
    {"ExecuteFile", "Filename: string; Param: string", R::none,
     [](Call& c) { ExecuteFile(c.ctx, c.text(0), c.text(1)); return none; }},
    {"CreateFile", "Filename: string", R::none, [](Call& c) { CreateFile(c.ctx, c.text(0)); return none; }},
    {"OpenFile", "Filename: string", R::none, [](Call& c) { OpenFile(c.ctx, c.text(0)); return none; }},
    {"WriteToFile", "S: string", R::none, [](Call& c) { WriteToFile(c.ctx, c.text(0)); return none; }},
    {"CloseFile", "", R::none, [](Call& c) { CloseFile(c.ctx); return none; }},
    {"PunchManRead", "S: string", R::none, [](Call& c) { c.text(0); return none; }},
    {"PunchLeader", "Inches: Integer", R::none, [](Call& c) { c.integer(0); return none; }},
    {"Wait", "Milliseconds: Integer", R::none, [](Call& c) { Wait(c.ctx, c.integer(0)); return none; }},
    {"Rotate_S", "Angle: Double; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::Rotate_S(c.number(0), c.text(1)); }},
    {"Rotate", "Angle: Double", R::none, [](Call& c) { nc::Rotate(c.ctx.document, c.number(0)); return none; }},
    {"GetComment_S", "Line: string", R::text, [](Call& c) -> ScriptResult { return nc::GetComment_S(c.text(0)); }},
    {"GetComment", "", R::text, [](Call& c) -> ScriptResult { return nc::GetComment(c.ctx.document); }},
    {"FormatNumber", "Value: Double", R::text, [](Call& c) -> ScriptResult { return nc::FormatNumber(c.number(0)); }},
    {"ReplaceValue_S", "Address: string; Value: Double; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::ReplaceValue_S(c.text(0), c.number(1), c.text(2)); }},
    {"ReplaceValue", "Address: string; Value: Double", R::text,
     [](Call& c) -> ScriptResult { return nc::ReplaceValue(c.ctx.document, c.text(0), c.number(1)); }},
    {"SelectStart", "", R::integer, [](Call& c) { return integer(SelectStart(c.ctx)); }},
    {"SelectEnd", "", R::integer, [](Call& c) { return integer(SelectEnd(c.ctx)); }},
    {"SetLine", "Index: Integer; Line: string", R::none,
     [](Call& c) { SetLine(c.ctx, c.integer(0), c.text(1)); return none; }},
    {"Output", "S: string", R::none, [](Call& c) { Output(c.ctx, c.text(0)); return none; }},
    {"Cancel", "", R::none, [](Call& c) { Cancel(c.ctx); return none; }},
    {"CurrentLineNum", "", R::integer, [](Call& c) { return integer(CurrentLineNum(c.ctx)); }},
    {"GotoLine", "Index: Integer", R::none, [](Call& c) { GotoLine(c.ctx, c.integer(0)); return none; }},
    {"LineCount", "", R::integer, [](Call& c) { return integer(LineCount(c.ctx)); }},
    {"SendXon", "", R::none, [](Call& c) { SendXon(c.ctx); return none; }},
    {"SendXoff", "", R::none, [](Call& c) { SendXoff(c.ctx); return none; }},
    {"Print", "S: string", R::none, [](Call& c) { c.text(0); return none; }},
    {"SavePrint", "Filename: string", R::none, [](Call& c) { c.text(0); return none; }},
    {"ClearPrint", "", R::none, [](Call&) { return none; }},
    {"IsFirstLine", "", R::boolean, [](Call& c) -> ScriptResult { return IsFirstLine(c.ctx); }},
    {"IsLastLine", "", R::boolean, [](Call& c) -> ScriptResult { return IsLastLine(c.ctx); }},
    {"Scale", "Address: string; Value: Double", R::none,
     [](Call& c) { nc::Scale(c.ctx.document, c.text(0), c.number(1)); return none; }},
    {"Scale_S", "Address: string; Value: Double; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::Scale_S(c.text(0), c.number(1), c.text(2)); }},
    {"Offset", "Address: string; Value: Double", R::none,
     [](Call& c) { nc::Offset(c.ctx.document, c.text(0), c.number(1)); return none; }},
    {"Offset_S", "Address: string; Value: Double; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::Offset_S(c.text(0), c.number(1), c.text(2)); }},
    {"HasAddress_S", "Address: string; Line: string", R::boolean,
     [](Call& c) -> ScriptResult { return nc::HasAddress_S(c.text(0), c.text(1)); }},
    {"HasAddress", "Address: string", R::boolean,
     [](Call& c) -> ScriptResult { return nc::HasAddress(c.ctx.document, c.text(0)); }},
    {"ChangeV_S", "Address: string; OldValue: Double; NewValue: Double; NumFormat: Integer; S: string", R::text,
     [](Call& c) -> ScriptResult {
         // Positions 0 to 4 follow the declaration: Address as text, OldValue and NewValue as
         // numbers, NumFormat as an integer and S as text. If the params text were reordered
         // without the handler, each argument would go to the wrong reader.
         return nc::ChangeV_S(c.text(0), c.number(1), c.number(2), c.integer(3), c.text(4));
     }},
    {"ChangeV", "Address: string; OldValue: Double; NewValue: Double; NumFormat: Integer", R::none,
     [](Call& c) {
         // The same edit made on the document itself, and the script gets no value back. Unlike
         // AddSpaces, Rear and Front, it is not wrapped in change_selected_lines; it calls
         // nc::ChangeV directly, as Scale and Offset do.
         nc::ChangeV(c.ctx.document, c.text(0), c.number(1), c.number(2), c.integer(3));
         return none;
     }},
    {"InsertLine", "S: string", R::none, [](Call& c) { InsertLine(c.ctx, c.text(0)); return none; }},
    {"AddSpaces_S", "Line: string", R::text, [](Call& c) -> ScriptResult { return nc::AddSpaces_S(c.text(0)); }},
    {"AddSpaces", "", R::none, [](Call& c) { change_selected_lines(c.ctx, [&] { nc::AddSpaces(c.ctx.document); }); return none; }},
    {"Rear_S", "S: string; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::Rear_S(c.text(0), c.text(1)); }},
    {"Rear", "r: string", R::none, [](Call& c) { change_selected_lines(c.ctx, [&] { nc::Rear(c.ctx.document, c.text(0)); }); return none; }},
    {"Front_S", "S: string; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::Front_S(c.text(0), c.text(1)); }},
    {"Front", "f: string", R::none, [](Call& c) { change_selected_lines(c.ctx, [&] { nc::Front(c.ctx.document, c.text(0)); }); return none; }},
    {"Remove_S", "Address: string; Line: string", R::text,
     [](Call& c) -> ScriptResult { return nc::Remove_S(c.text(0), c.text(1)); }},
    {"Remove", "Address: string", R::none, [](Call& c) { nc::Remove(c.ctx.document, c.text(0)); return none; }},
    {"ExcelAdd", "Row: Integer; Col: Integer; S: string", R::none,
     [](Call& c) {
         // Writes S into the cell at Row and Col. The link connects on its first use and reports
         // through status_of. A row or column below 1 writes nothing, although the connection is
         // still attempted.
         c.ctx.script.spreadsheet_link.ExcelAdd(c.integer(0), c.integer(1), c.text(2), status_of(c.ctx));
         return none;
     }},
    {"ExcelGet", "Row: Integer; Col: Integer", R::text,
     [](Call& c) -> ScriptResult {
         // Returns empty text when the link cannot connect or the position is below 1. A script
         // therefore cannot tell an empty cell from a failed read by the result alone.
         return c.ctx.script.spreadsheet_link.ExcelGet(c.integer(0), c.integer(1), status_of(c.ctx));
     }},
    {"ExcelColor", "Row: Integer; Col: Integer; Color: Integer", R::none,
     [](Call& c) {
         // Color goes to the sheet as a colour index and is not checked in this wrapper.
         c.ctx.script.spreadsheet_link.ExcelColor(c.integer(0), c.integer(1), c.integer(2), status_of(c.ctx));
         return none;
     }},
    {"SelectLines", "StartLine: Integer; EndLine: Integer", R::none,
     [](Call& c) { SelectLines(c.ctx, c.integer(0), c.integer(1)); return none; }},
    {"FirstListFile", "", R::none, [](Call&) { return none; }},
    {"NextListFile", "", R::none, [](Call&) { return none; }},
    {"ListFileCount", "", R::integer, [](Call&) { return integer(0); }},
    {"SetListFolder", "FolderName: string", R::boolean, [](Call& c) -> ScriptResult { c.text(0); return false; }},
    {"FileNameFromList", "", R::text, [](Call& c) -> ScriptResult { return FileNameFromList(c.ctx); }},
    {"IsLastListFile", "", R::boolean, [](Call&) -> ScriptResult { return true; }},
    {"ListFileFilter", "Filter: string", R::none, [](Call& c) { c.text(0); return none; }},
    {"LoadFile", "Filename: string", R::none, [](Call& c) { LoadFile(c.ctx, c.text(0)); return none; }},
    {"GetIOLine", "", R::text, [](Call& c) -> ScriptResult { return c.ctx.script.io_line; }},
    {"SetIOLine", "Line: string", R::none, [](Call& c) { c.ctx.script.io_line = c.text(0); return none; }},
    {"TriggerAutoSave", "Filename: string", R::none, [](Call& c) { TriggerAutoSave(c.ctx, c.text(0)); return none; }},
    {"Note", "S: string", R::none, [](Call& c) { Note(c.ctx, c.text(0)); return none; }},
    {"AddLine", "Line: string", R::none, [](Call& c) { AddLine(c.ctx, c.text(0)); return none; }},
    {"SelectAll", "", R::none, [](Call& c) { SelectAll(c.ctx); return none; }},
    {"SendFile", "Filename: string", R::boolean, [](Call& c) -> ScriptResult { return SendFile(c.ctx, c.text(0)); }},
    {"DNCSetting", "Item: Integer; Value: Integer", R::none,
     [](Call& c) { DNCSetting(c.ctx, c.integer(0), c.integer(1)); return none; }},
    {"GetSelectedFileCount", "", R::number, [](Call&) -> ScriptResult { return 0.0; }},
    {"GetSelectedFilename", "Index: integer", R::text, [](Call& c) -> ScriptResult { c.integer(0); return QString(); }},
    {"AddFile", "Filename: String", R::nil, [](Call& c) { AddFile(c.ctx, c.text(0)); return none; }},
    {"ClearEditor", "", R::nil, [](Call& c) { ClearEditor(c.ctx); return none; }},
    {"PunchMulti", "", R::nil, [](Call& c) { PunchMulti(c.ctx); return none; }},
    {"AddMultiFile", "Filename: String", R::nil, [](Call& c) { AddMultiFile(c.ctx, c.text(0)); return none; }},
    {"AddBatchFile", "Filename: String", R::nil, [](Call& c) { AddBatchFile(c.ctx, c.text(0)); return none; }},
    {"FinishedSending", "", R::none, [](Call& c) { FinishedSending(c.ctx); return none; }},
    {"DeleteLine", "Index: Integer", R::none, [](Call& c) { DeleteLine(c.ctx, c.integer(0)); return none; }},
};

// Ties the table's length to the count of 90 that the header states. Adding or removing an entry
// means changing this number as well.
static_assert(std::size(table) == 90, "ScriptDesignOps has 90 functions");

} // namespace

// Hands out the static table as a half-open range from begin to end that stays valid for the whole
// run. The entries come in registration order.
FunctionTable functions()
{
    return {std::begin(table), std::end(table)};
}

} // namespace script_library
