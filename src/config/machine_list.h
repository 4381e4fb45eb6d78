#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct ConfigContext;

// The global section and the shortcut section are never machine formats.
bool is_reserved_section_name(const QString& name);

// Why a name cannot become a new machine format.
enum class FormatNameProblem {
    None,
    Empty,
    Reserved,          // "Harbeck" or "Dirs", in any letter case
    Exists,            // an existing format, in any letter case
    BadCharacters,     // "[", "]", a line break or another control character: the section header would break
    SurroundingBlanks, // the settings file trims them away on reading
    NotInCodePage,     // characters the settings file's code page cannot hold
};
FormatNameProblem check_format_name(const QString& name, const QStringList& existing);
// The message shown for a problem; empty for None and Empty.
QString format_name_problem_text(FormatNameProblem problem);

// The machine-format list: the drop-down showing the current format, the floating
// list to choose another, and the New and Delete operations. The names live in
// ConfigContext::machine_list and the drop-down's entry in ConfigContext::machine_dropdown.
class MachineFormatList : public QObject {
    Q_OBJECT
public:
    explicit MachineFormatList(ConfigContext& ctx);

    bool list_visible = false;
    int selected_item = -1; // the floating list's selected item
    bool new_panel_visible = false;
    QString new_machine_name; // kept between openings of the new-format panel

    // Empties the drop-down and makes the name its only, selected entry; loads nothing.
    void set_machine_dropdown(const QString& name);
    // Makes a format current: the drop-down, the settings panel, the port, the browser.
    void select_machine_format(const QString& name);

    void open_machine_list();
    // Closes the floating list when it is open (a tap beside it, a refusal).
    void close_machine_list();
    void reload_current_format();
    void pick_machine_item(int index);
    void choose_picked_machine();
    void open_new_format_panel();
    void create_format_from_panel();
    void cancel_new_format_panel();
    void delete_current_format();

signals:
    // The list, the drop-down or the new-format panel changed: the views show them
    // again. The view sizes the list itself.
    void changed();
    // The fields the operator typed in have closed: the on-screen keyboard may go.
    void typing_finished();

private:
    void notify();

    ConfigContext& ctx_;
};
