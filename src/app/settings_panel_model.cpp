/*
 * Runs the settings panel against the shared AppContext. Values are read and written in ctx_.panel
 * and ctx_.auto_keyboard, settings_changed marks pending edits, and close() is where they are
 * saved. The constructor relays format, shortcut and panel events as this model's signals, and
 * lets the file panels ask it to close. Format operations first check for a running transfer and
 * emit refused rather than show a box. The window hooks hide_keyboard, keyboard_visible and
 * choose_folder may be empty and are tested before each use.
 */
#include "app/settings_panel_model.h"

#include "app/app_context.h"
#include "app/window_actions.h"
#include "base/message_box.h"
#include "config/machine_list.h"
#include "config/port_name.h"
#include "config/profile_file.h"
#include "config/settings_store.h"

#include <exception>

namespace {

// The as_* helpers return an empty, false or zero value when the variant holds another type.
// set_value only reaches them after checking that the types match.
QString as_text(const PanelValue& v)
{
    if (const QString* s = std::get_if<QString>(&v))
        return *s;
    return QString();
}

bool as_bool(const PanelValue& v)
{
    if (const bool* b = std::get_if<bool>(&v))
        return *b;
    return false;
}

int as_int(const PanelValue& v)
{
    if (const int* i = std::get_if<int>(&v))
        return *i;
    return 0;
}

QString error_text(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

QString format_locked_text()
{
    return QStringLiteral("The Machine Format Cannot Change While a Transfer Runs");
}

QString settings_locked_text()
{
    return QStringLiteral("Transfer Running. Settings Not Opened");
}

SettingsPanelModel::SettingsPanelModel(AppContext& ctx) : QObject(nullptr), ctx_(ctx)
{
    connect(&ctx_.machine_formats, &MachineFormatList::changed, this, &SettingsPanelModel::formats_changed);
    connect(&ctx_.machine_formats, &MachineFormatList::typing_finished, this, [this] {
        if (hide_keyboard)
            hide_keyboard();
    });
    connect(&ctx_.shortcuts, &DirectoryShortcuts::changed, this, &SettingsPanelModel::shortcuts_changed);
    // Without a chooser the request is ignored. A cancelled choice still passes its empty result
    // to set_path_folder.
    connect(&ctx_.shortcuts, &DirectoryShortcuts::path_folder_wanted, this, [this](const QString& start) {
        if (choose_folder)
            ctx_.shortcuts.set_path_folder(choose_folder(start));
    });
    connect(&ctx_.events, &ConfigEvents::panel_changed, this, &SettingsPanelModel::changed);
    // The save panel and the delete panel close this one when they open.
    connect(&ctx_.files, &ProgramFiles::settings_close_wanted, this, [this](bool& stays_open) {
        if (!close())
            stays_open = true;
    });
}

QString SettingsPanelModel::title() const
{
    return QStringLiteral("Settings: ") + current_machine_name(ctx_);
}

bool SettingsPanelModel::refuse_during_transfer()
{
    if (!transfer_running(ctx_))
        return false;
    emit refused(format_locked_text());
    return true;
}

void SettingsPanelModel::settings_button()
{
    // The keyboard is hidden even when the tap is then refused for a running transfer.
    if (keyboard_visible && keyboard_visible() && hide_keyboard)
        hide_keyboard();
    if (transfer_running(ctx_)) {
        emit refused(settings_locked_text());
        return;
    }
    if (open_)
        close();
    else
        open();
}

bool SettingsPanelModel::open()
{
    if (transfer_running(ctx_))
        return false;
    // A second open returns true without emitting again or taking a new default-folder snapshot.
    if (open_)
        return true;
    // Each of the save, delete and settings panels opens alone.
    ctx_.files.hide_overlays();
    emit formats_changed();
    emit shortcuts_changed();
    ctx_.settings_title = title();
    open_ = true;
    // This snapshot is what close() compares against to decide whether to show a newly typed
    // default folder.
    default_dir_at_open_ = ctx_.panel.default_dir;
    emit changed();
    emit open_changed(true);
    return true;
}

bool SettingsPanelModel::close()
{
    if (!open_)
        return true;
    // During a transfer the panel closes without saving and settings_changed stays set, so the
    // next close saves.
    if (ctx_.settings_changed && !transfer_running(ctx_) && !save_now())
        return false;
    open_ = false;
    emit open_changed(false);
    // A default folder typed in the panel is shown once the operator is done typing.
    if (ctx_.panel.default_dir != default_dir_at_open_ && !ctx_.panel.default_dir.isEmpty())
        ctx_.browser.go_to_folder(ctx_.panel.default_dir);
    return true;
}

bool SettingsPanelModel::save_button()
{
    // The keyboard is hidden whether or not the close succeeded.
    const bool closed = close();
    if (hide_keyboard)
        hide_keyboard();
    return closed;
}

bool SettingsPanelModel::close_before_transfer()
{
    return close();
}

void SettingsPanelModel::parked()
{
    if (!open_)
        return;
    // Parking neither saves nor touches settings_changed.
    open_ = false;
    emit open_changed(false);
}

bool SettingsPanelModel::save_now()
{
    // Value problems, a missing machine name and a save exception all end up in one list, shown
    // together in a single box.
    QStringList problems = value_problems();
    const QString name = current_machine_name(ctx_);
    if (name.isEmpty())
        problems.append(QStringLiteral("No machine format is chosen."));
    if (problems.isEmpty()) {
        try {
            save_machine_format(ctx_, name);
            return true;
        } catch (const std::exception& e) {
            problems.append(error_text(e));
        }
    }
    show_message(ctx_.host, QStringLiteral("Settings Not Saved"), problems.join(QStringLiteral("\n")),
                 KindWarningOk);
    return false;
}

QStringList SettingsPanelModel::value_problems() const
{
    QStringList problems;
    const MachineFormat& p = ctx_.panel;
    const QString port = p.comm_port.trimmed();
    int whole = 0;
    // The port is tested after trimming, but the message quotes it as typed. Either an integer or
    // a device name passes.
    if (!parse_profile_integer(port, whole) && !is_port_device_name(port))
        problems.append(QStringLiteral("Comm Port: \"%1\" is neither a port number nor a device name.").arg(p.comm_port));
    if (!parse_profile_integer(p.baud_text, whole))
        problems.append(QStringLiteral("Baud Rate: no rate is chosen."));
    return problems;
}

PanelValue SettingsPanelModel::value(PanelField field) const
{
    const MachineFormat& p = ctx_.panel;
    switch (field) {
    case PanelField::CommPort: return p.comm_port;
    case PanelField::BaudRate: return p.baud_text;
    case PanelField::DataBits8: return p.data_bits8;
    case PanelField::StopBits1: return p.stop_bits1;
    case PanelField::EvenParity: return p.even_parity;
    case PanelField::WaitForSignal: return p.wait_for_signal;
    case PanelField::SelectStart: return p.select_start;
    case PanelField::DefaultDir: return p.default_dir;
    case PanelField::DefaultExt: return p.default_ext;
    case PanelField::FilterFiles: return p.filter_files;
    case PanelField::PunchWait: return p.punch_wait;
    case PanelField::AfterReceiveTimer: return p.after_receive_timer;
    case PanelField::AfterString: return p.after_string;
    case PanelField::StripBlankLines: return p.strip_blank_lines;
    case PanelField::HardwareHandshake: return p.handshake_cts;
    case PanelField::AutoKeyboard: return ctx_.auto_keyboard;
    case PanelField::FileType: return p.file_type;
    }
    // Reached only for a value outside the enum, where it returns the variant's default, a bool
    // false.
    return PanelValue();
}

void SettingsPanelModel::set_value(PanelField field, const PanelValue& value)
{
    // A value of another type, such as a bool for CommPort, or an unchanged value is dropped. That
    // way a control echoing the current value does not mark the format as changed.
    if (value.index() != this->value(field).index() || value == this->value(field))
        return;
    MachineFormat& p = ctx_.panel;
    // These snapshots let relist_if_filter_changed compare the filter state before and after the
    // edit.
    const bool filter_before = p.filter_files;
    const QString ext_before = p.default_ext;
    switch (field) {
    case PanelField::CommPort: p.comm_port = as_text(value); break;
    case PanelField::BaudRate: p.baud_text = as_text(value); break;
    case PanelField::DataBits8: p.data_bits8 = as_bool(value); break;
    case PanelField::StopBits1: p.stop_bits1 = as_bool(value); break;
    case PanelField::EvenParity: p.even_parity = as_bool(value); break;
    case PanelField::WaitForSignal: p.wait_for_signal = as_bool(value); break;
    case PanelField::SelectStart: p.select_start = as_bool(value); break;
    case PanelField::DefaultDir: p.default_dir = as_text(value); break;
    case PanelField::DefaultExt: p.default_ext = as_text(value); break;
    case PanelField::FilterFiles: p.filter_files = as_bool(value); break;
    case PanelField::PunchWait: p.punch_wait = as_text(value); break;
    case PanelField::AfterReceiveTimer: p.after_receive_timer = as_bool(value); break;
    case PanelField::AfterString: p.after_string = as_text(value); break;
    case PanelField::StripBlankLines: p.strip_blank_lines = as_bool(value); break;
    case PanelField::HardwareHandshake: p.handshake_cts = as_bool(value); break;
    case PanelField::AutoKeyboard: ctx_.auto_keyboard = as_bool(value); break;
    case PanelField::FileType: p.file_type = as_int(value); break;
    }
    ctx_.settings_changed = true;
    relist_if_filter_changed(filter_before, ext_before);
}

void SettingsPanelModel::relist_if_filter_changed(bool filter_before, const QString& ext_before)
{
    const MachineFormat& p = ctx_.panel;
    // The filter applies at once, before the panel closes; a new extension matters
    // only while the list is filtered by it.
    if (p.filter_files != filter_before || (p.filter_files && p.default_ext != ext_before))
        ctx_.browser.list_folder(ctx_.current_folder);
}

void SettingsPanelModel::choose_default_folder()
{
    if (!choose_folder)
        return;
    const QString folder = choose_folder(ctx_.panel.default_dir);
    // An empty result means the operator cancelled, and nothing changes.
    if (folder.isEmpty())
        return;
    set_value(PanelField::DefaultDir, folder);
    // The chosen folder is shown at once, as the operator expects of choosing it.
    ctx_.browser.go_to_folder(folder);
    // Moving the snapshot here keeps close() from going to this folder a second time.
    default_dir_at_open_ = folder;
    emit changed();
}

bool SettingsPanelModel::choose_format(int item)
{
    if (refuse_during_transfer())
        return false;
    // The item is picked first, and then the picked one is chosen.
    ctx_.machine_formats.pick_machine_item(item);
    ctx_.machine_formats.choose_picked_machine();
    return true;
}

bool SettingsPanelModel::reload_format()
{
    if (refuse_during_transfer())
        return false;
    ctx_.machine_formats.reload_current_format();
    return true;
}

bool SettingsPanelModel::open_new_format_panel()
{
    if (refuse_during_transfer())
        return false;
    ctx_.machine_formats.open_new_format_panel();
    return true;
}

bool SettingsPanelModel::create_format(const QString& name)
{
    if (refuse_during_transfer())
        return false;
    ctx_.machine_formats.new_machine_name = name;
    // Pending edits are checked only when something changed, because they are saved before the new
    // format is made.
    const QStringList problems = ctx_.settings_changed ? value_problems() : QStringList();
    if (!problems.isEmpty()) {
        // The pending edits of the current format are saved first and cannot be.
        show_message(ctx_.host, QStringLiteral("Settings Not Saved"), problems.join(QStringLiteral("\n")),
                     KindWarningOk);
        return false;
    }
    try {
        ctx_.machine_formats.create_format_from_panel();
    } catch (const std::exception& e) {
        show_message(ctx_.host, QStringLiteral("Settings Not Saved"), error_text(e), KindWarningOk);
        return false;
    }
    ctx_.settings_title = title();
    emit changed();
    // True only when the new name is now current. A create that did not switch formats returns
    // false.
    return current_machine_name(ctx_) == name;
}

bool SettingsPanelModel::delete_format()
{
    if (refuse_during_transfer())
        return false;
    try {
        ctx_.machine_formats.delete_current_format();
    } catch (const std::exception& e) {
        show_message(ctx_.host, QStringLiteral("Machine Format Not Deleted"), error_text(e), KindWarningOk);
        return false;
    }
    // Deleting changes the current format, so the title is composed again.
    ctx_.settings_title = title();
    emit changed();
    return true;
}
