#include "config/settings_store.h"

#include "config/config_context.h"
#include "config/format_keys.h"
#include "config/machine_list.h"
#include "config/profile_document.h"
#include "config/profile_file.h"
#include "base/code_page.h"
#include "config/touch_scale_setting.h"
#include "base/message_box.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString global_section = QStringLiteral("Harbeck");
const QString dirs_section = QStringLiteral("Dirs");

// A Windows-1252 settings file would keep "?" for a character it has no byte for: a
// folder or a text for the machine that is no longer what the operator typed. Such a
// value is refused, naming the field and the character; UTF-8 and UTF-16 files hold
// any text.
void check_file_holds(const MachineFormat& panel, ProfileEncoding encoding)
{
    if (encoding != ProfileEncoding::Windows1252)
        return;
    const std::pair<const char*, const QString*> fields[] = {
        {"Comm Port", &panel.comm_port},
        {"Default Directory", &panel.default_dir},
        {"Default Ext", &panel.default_ext},
        {"Send After File", &panel.after_string},
    };
    for (const auto& [label, text] : fields) {
        for (qsizetype i = 0; i < text->size(); ++i) {
            if (code_page::can_encode(text->at(i)))
                continue;
            const QString character = text->mid(i, text->at(i).isHighSurrogate() ? 2 : 1);
            throw ConversionError(QStringLiteral("%1: the settings file cannot hold the character \"%2\" of \"%3\".")
                                      .arg(QLatin1String(label), character, *text)
                                      .toStdString());
        }
    }
}

} // namespace

void load_global_settings(ConfigContext& ctx)
{
    ProfileFile ini(ctx.ini_path(), ctx.ini_cache);
    // Otherwise such a file (another encoding, say) would leave the operator on the
    // default port without a word.
    if (ini.has_text_but_no_section())
        show_message(ctx.host,
                     QStringLiteral("No settings could be read from %1: no line in it opens a section "
                                    "such as [Harbeck].")
                         .arg(QFileInfo(ctx.ini_path()).absoluteFilePath()),
                     QStringLiteral("The program goes on with the default settings."), KindWarningOk);
    ctx.machine_list.clear();
    const QString last = ini.read_string(global_section, QStringLiteral("LastMachine"), QStringLiteral("Default"));
    ctx.auto_keyboard = ini.read_bool(global_section, QStringLiteral("AutoKeyboard"), true);
    ctx.touch_scale = parse_touch_scale(ini.read_string(global_section, QStringLiteral("TouchScale"), QString()));
    // No limit at all is not offered: a runaway script would take the machine down.
    const int limit = ini.read_integer(global_section, QStringLiteral("ScriptMemoryLimitMB"), kDefaultScriptMemoryLimitMB);
    ctx.script_memory_limit_mb = limit > 0 ? limit : kDefaultScriptMemoryLimitMB;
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

QString current_machine_name(const ConfigContext& ctx)
{
    if (!ctx.machine_dropdown_has_entry)
        return QStringLiteral("Default");
    if (!ctx.machine_dropdown_selected)
        return QString();
    return ctx.machine_dropdown;
}

void load_machine_format(ConfigContext& ctx, const QString& name)
{
    if (name.isEmpty())
        return;
    FormatRecord loaded{ctx.panel, ctx.copy, ctx.auto_keyboard};
    read_format_keys(ProfileFile(ctx.ini_path(), ctx.ini_cache), name, ctx.data_folder, loaded);
    ctx.panel = loaded.panel;
    ctx.copy = loaded.copy;

    ctx.settings_changed = false;
    ctx.settings_title = QStringLiteral("Settings: ") + current_machine_name(ctx);
    ctx.panel_changed();
    emit ctx.events.format_loaded();
}

void save_machine_format(ConfigContext& ctx, const QString& name)
{
    if (is_reserved_section_name(name))
        throw std::runtime_error(
            QStringLiteral("\"%1\" is kept for the program's own settings and cannot hold a machine format")
                .arg(name)
                .toStdString());
    // The record is built and checked in memory and reaches dnc.ini in one replace; a
    // save that fails leaves the file, the panel, the copies and the changed flag as
    // they were, so closing the panel offers the save again.
    check_file_holds(ctx.panel, ctx.ini_cache.load(ctx.ini_path())->encoding());
    FormatRecord saved{ctx.panel, ctx.copy, ctx.auto_keyboard};
    ProfileBatch ini{ProfileFile(ctx.ini_path(), ctx.ini_cache)};
    write_format_keys(ini, name, global_section, saved);
    ini.commit();
    ctx.panel = saved.panel;
    ctx.copy = saved.copy;
    ctx.settings_changed = false;
    // The save may have corrected values (port, delay, extension) the panel shows.
    ctx.panel_changed();

    emit ctx.events.format_saved();
}

void store_last_machine(ConfigContext& ctx)
{
    ProfileFile ini(ctx.ini_path(), ctx.ini_cache);
    ini.write_string(global_section, QStringLiteral("LastMachine"), current_machine_name(ctx));
}

void store_touch_scale(ConfigContext& ctx, int percent)
{
    const QString text = touch_scale_text(percent);
    ProfileFile ini(ctx.ini_path(), ctx.ini_cache);
    ini.write_string(global_section, QStringLiteral("TouchScale"), text);
    ctx.touch_scale = parse_touch_scale(text);
}
