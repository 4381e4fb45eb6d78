#include "config/settings_store.h"

#include "app/app_context.h"
#include "config/format_keys.h"
#include "config/machine_list.h"
#include "config/profile_file.h"
#include "config/settings_number.h"
#include "files/path_style.h"
#include "transfer/port_name.h"
#include "transfer/send_engine.h"

#include <QDir>
#include <cmath>
#include <limits>

namespace {

const QString global_section = QStringLiteral("Harbeck");
const QString dirs_section = QStringLiteral("Dirs");

ConversionError not_an_integer(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

// A number typed into a settings field may evaluate far beyond the integers ("1E300");
// it is held at the nearest end of the range before the conversion, which would
// otherwise be undefined, and the caller's limits then apply as usual.
int round_half_even(double v)
{
    const double r = std::nearbyint(v);
    if (std::isnan(r))
        return 0;
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

} // namespace

void load_global_settings(AppContext& ctx)
{
    ProfileFile ini(ctx.ini_path());
    ctx.machine_list.clear();
    const QString last = ini.read_string(global_section, QStringLiteral("LastMachine"), QStringLiteral("Default"));
    ctx.auto_keyboard = ini.read_bool(global_section, QStringLiteral("AutoKeyboard"), true);
    QStringList names = ini.read_sections();
    names.removeIf([](const QString& n) {
        return n.compare(global_section, Qt::CaseInsensitive) == 0 || n.compare(dirs_section, Qt::CaseInsensitive) == 0;
    });
    if (names.isEmpty())
        names.append(QStringLiteral("Default"));
    ctx.machine_list = names;
    // A hand-edited "LastMachine" that names the global or the shortcut section would
    // make the next save write port settings into it; the first format stands in.
    ctx.machine_dropdown = is_reserved_section_name(last) ? names.front() : last;
    ctx.machine_dropdown_has_entry = true;
    ctx.machine_dropdown_selected = true;
}

QString current_machine_name(const AppContext& ctx)
{
    if (!ctx.machine_dropdown_has_entry)
        return QStringLiteral("Default");
    if (!ctx.machine_dropdown_selected)
        return QString();
    return ctx.machine_dropdown;
}

void load_machine_format(AppContext& ctx, const QString& name)
{
    if (name.isEmpty())
        return;
    FormatRecord loaded{ctx.panel, ctx.copy, ctx.auto_keyboard};
    read_format_keys(ProfileFile(ctx.ini_path()), name, ctx.data_folder, loaded);
    ctx.panel = loaded.panel;
    ctx.copy = loaded.copy;
    ctx.current_folder = ctx.panel.default_dir;

    ctx.settings_changed = false;
    ctx.settings_title = QStringLiteral("Settings: ") + current_machine_name(ctx);
    if (!ctx.data.comm_active())
        ctx.data.comm_open();
    ctx.data.comm_ready();
}

void save_machine_format(AppContext& ctx, const QString& name)
{
    if (is_reserved_section_name(name))
        throw std::runtime_error(
            QStringLiteral("\"%1\" is kept for the program's own settings and cannot hold a machine format")
                .arg(name)
                .toStdString());
    ProfileFile ini(ctx.ini_path());
    MachineFormat& p = ctx.panel;
    ctx.settings_changed = false;

    // The port: a whole number (limited to 1..255) or a device written by name.
    PortId port;
    const QString port_text = p.comm_port.trimmed();
    int whole = 0;
    if (parse_profile_integer(port_text, whole)) {
        int n = round_half_even(evaluate_setting_text(port_text));
        if (n < 1 || n > 255) {
            n = 1;
            p.comm_port = QStringLiteral("1");
        }
        port.number = n;
    } else if (is_port_device_name(port_text)) {
        port.name = port_text;
    } else {
        throw not_an_integer(p.comm_port);
    }
    ini.write_string(name, QStringLiteral("CommPort"), port_field_text(port));

    if (!parse_profile_integer(p.baud_text, whole))
        throw not_an_integer(p.baud_text);
    const int baud = whole;
    ini.write_integer(name, QStringLiteral("CommBaudRate"), baud);

    const int handshake = p.handshake_cts ? 4 : 0;
    ini.write_integer(name, QStringLiteral("CommHandshake"), handshake);
    const QChar parity = p.even_parity ? QChar(u'E') : QChar(u'N');
    ini.write_string(name, QStringLiteral("CommParity"), QString(parity));
    const int data_bits = p.data_bits8 ? 8 : 7;
    const int stop_bits = p.stop_bits1 ? 1 : 2;
    ini.write_integer(name, QStringLiteral("CommDataBits"), data_bits);
    ini.write_integer(name, QStringLiteral("CommStopBits"), stop_bits);
    ini.write_bool(name, QStringLiteral("WaitForSignal"), p.wait_for_signal);

    int punch_wait = round_half_even(evaluate_setting_text(p.punch_wait));
    punch_wait = std::clamp(punch_wait, 0, 100);
    ini.write_integer(name, QStringLiteral("PunchWait"), punch_wait);
    p.punch_wait = QString::number(punch_wait);

    ini.write_string(name, QStringLiteral("DefaultDir"), p.default_dir);
    p.default_ext = normalize_extension(p.default_ext);
    ini.write_bool(name, QStringLiteral("WaitForSignal"), p.wait_for_signal);
    ini.write_bool(name, QStringLiteral("SelectStart"), p.select_start);
    ini.write_bool(name, QStringLiteral("UseSubprograms"), false);
    ini.write_bool(name, QStringLiteral("UseLOOP"), false);
    ini.write_string(name, QStringLiteral("DefaultExt"), p.default_ext);
    ini.write_bool(name, QStringLiteral("FilterFiles"), p.filter_files);
    ini.write_integer(name, QStringLiteral("FileType"), p.file_type);
    ini.write_bool(name, QStringLiteral("AfterReceiveTimer"), p.after_receive_timer);
    ini.write_bool(name, QStringLiteral("StripBlankLines"), p.strip_blank_lines);
    ini.write_string(name, QStringLiteral("AfterString"), p.after_string);
    ini.write_bool(global_section, QStringLiteral("AutoKeyboard"), ctx.auto_keyboard);

    FormatCopy& c = ctx.copy;
    c.port = port;
    c.baud = baud;
    c.handshake = handshake;
    c.parity = parity;
    c.data_bits = data_bits;
    c.stop_bits = stop_bits;
    c.punch_wait = punch_wait;
    c.file_type = p.file_type;

    ctx.data.comm_close();
    ctx.data.comm_open();
    ResetButtonClick(ctx);
}

void store_last_machine(AppContext& ctx)
{
    ProfileFile ini(ctx.ini_path());
    ini.write_string(global_section, QStringLiteral("LastMachine"), current_machine_name(ctx));
}
