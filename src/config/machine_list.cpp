/*
 * Checks candidate names and drives the machine-format list shown to the operator. Every operation
 * edits the shared ConfigContext: its name list, its drop-down fields, and the settings file
 * through loads, saves and section erasure. It then emits changed so the views redraw. Selecting a
 * format always sets the drop-down, loads the format's section, and then moves the browser.
 * Creating a format saves before touching the list, and deleting one always leaves at least one
 * name to select.
 */
#include "config/machine_list.h"

#include "config/config_context.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/code_page.h"
#include "config/profile_file.h"
#include "config/settings_store.h"

#include <algorithm>
#include <cmath>

namespace {

// The only name added when deleting leaves the list empty.
const QString default_format = QStringLiteral("Default");

} // namespace

bool is_reserved_section_name(const QString& name)
{
    return name.compare(QStringLiteral("Harbeck"), Qt::CaseInsensitive) == 0
        || name.compare(QStringLiteral("Dirs"), Qt::CaseInsensitive) == 0;
}

// The order of the checks decides which problem is reported. The empty test comes first, so
// front() and back() below always have a character. For example, "Dirs " is not reserved because
// the blank makes it differ, so it is reported as SurroundingBlanks.
FormatNameProblem check_format_name(const QString& name, const QStringList& existing)
{
    if (name.isEmpty())
        return FormatNameProblem::Empty;
    if (is_reserved_section_name(name))
        return FormatNameProblem::Reserved;
    for (QChar c : name)
        if (c == u'[' || c == u']' || c.category() == QChar::Other_Control)
            return FormatNameProblem::BadCharacters;
    if (name.front().isSpace() || name.back().isSpace())
        return FormatNameProblem::SurroundingBlanks;
    // Encoding and then decoding loses any character the code page lacks, so the round trip
    // differs from the name exactly when something would not survive storage.
    if (code_page::decode(code_page::encode(name)) != name)
        return FormatNameProblem::NotInCodePage;
    if (existing.contains(name, Qt::CaseInsensitive))
        return FormatNameProblem::Exists;
    return FormatNameProblem::None;
}

// Empty gives no text, so the caller simply ignores an empty name without a message.
QString format_name_problem_text(FormatNameProblem problem)
{
    switch (problem) {
    case FormatNameProblem::Reserved:
        return QStringLiteral("Harbeck and Dirs Are Reserved Names");
    case FormatNameProblem::Exists:
        return QStringLiteral("Machine Format Already Exists");
    case FormatNameProblem::BadCharacters:
        return QStringLiteral("Name Cannot Contain [ ] or Line Breaks");
    case FormatNameProblem::SurroundingBlanks:
        return QStringLiteral("Name Cannot Begin or End With a Blank");
    case FormatNameProblem::NotInCodePage:
        return QStringLiteral("Name Has Characters the Settings File Cannot Hold");
    case FormatNameProblem::None:
    case FormatNameProblem::Empty:
        break;
    }
    return QString();
}

MachineFormatList::MachineFormatList(ConfigContext& ctx) : ctx_(ctx) {}

void MachineFormatList::notify()
{
    emit changed();
}

void MachineFormatList::set_machine_dropdown(const QString& name)
{
    ctx_.machine_dropdown = name;
    ctx_.machine_dropdown_has_entry = true;
    ctx_.machine_dropdown_selected = true;
    notify();
}

void MachineFormatList::select_machine_format(const QString& name)
{
    set_machine_dropdown(name);
    load_machine_format(ctx_, name);
    ctx_.go_to_folder(ctx_.default_folder());
}

void MachineFormatList::open_machine_list()
{
    // One floating list at a time.
    ctx_.shortcuts.close_shortcut_list();
    // Each call flips the list between shown and hidden.
    if (list_visible) {
        list_visible = false;
    } else {
        list_visible = true;
    }
    notify();
}

void MachineFormatList::close_machine_list()
{
    if (!list_visible)
        return;
    list_visible = false;
    notify();
}

void MachineFormatList::reload_current_format()
{
    select_machine_format(current_machine_name(ctx_));
}

void MachineFormatList::pick_machine_item(int index)
{
    selected_item = index;
}

void MachineFormatList::choose_picked_machine()
{
    // An index of -1, meaning nothing is picked, or one past the list's end makes the choice a
    // no-op.
    if (selected_item < 0 || selected_item >= ctx_.machine_list.size())
        return;
    set_machine_dropdown(ctx_.machine_list[selected_item]);
    list_visible = false;
    select_machine_format(current_machine_name(ctx_));
}

void MachineFormatList::open_new_format_panel()
{
    new_panel_visible = true;
    notify();
}

void MachineFormatList::create_format_from_panel()
{
    const QString name = new_machine_name;
    const FormatNameProblem problem = check_format_name(name, ctx_.machine_list);
    // An empty name does nothing and leaves the panel open.
    if (problem == FormatNameProblem::Empty)
        return;
    if (problem != FormatNameProblem::None) {
        // A reserved name would write its keys into that section; refuse it with the panel left open.
        show_message(ctx_.host, format_name_problem_text(problem), name, KindWarningOk);
        return;
    }
    // Both saves come before anything else changes: when one fails (a value that
    // cannot be saved, a settings file that cannot be written) the panel stays open with
    // its name, the list gains no entry without a section, and the edits stay pending.
    const QString current = current_machine_name(ctx_);
    // Pending edits go into the current format first, and only when that format has a real section
    // of its own.
    if (ctx_.settings_changed && !current.isEmpty() && !is_reserved_section_name(current))
        save_machine_format(ctx_, current);
    save_machine_format(ctx_, name);
    new_panel_visible = false;
    // These steps are reached only after both saves returned.
    emit typing_finished();
    ctx_.machine_list.append(name);
    selected_item = -1;
    notify();
    // Loads the section that was just written, so the panel shows the new format as it was saved.
    select_machine_format(name);
}

void MachineFormatList::cancel_new_format_panel()
{
    new_panel_visible = false;
    emit typing_finished();
    notify();
}

void MachineFormatList::delete_current_format()
{
    const QString name = current_machine_name(ctx_);
    if (is_reserved_section_name(name)) {
        // Erasing it would take the global settings or the shortcuts with it.
        show_message(ctx_.host, format_name_problem_text(FormatNameProblem::Reserved), name, KindWarningOk);
        return;
    }
    if (show_message(ctx_.host, QStringLiteral("Delete Machine Format?"), name, KindConfirmYesNo) != AnswerYes)
        return;
    // With an empty name no section is erased, but the list is still searched and a new format
    // still selected.
    if (!name.isEmpty())
        ProfileFile(ctx_.ini_path(), ctx_.ini_cache).erase_section(name);
    // Only the first match, ignoring letter case, is removed.
    for (qsizetype i = 0; i < ctx_.machine_list.size(); ++i) {
        if (ctx_.machine_list[i].compare(name, Qt::CaseInsensitive) == 0) {
            ctx_.machine_list.removeAt(i);
            break;
        }
    }
    selected_item = -1;
    notify();
    if (ctx_.machine_list.isEmpty())
        ctx_.machine_list.append(default_format);
    // The first remaining name becomes current.
    select_machine_format(ctx_.machine_list.front());
}
