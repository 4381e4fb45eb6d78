#include "config/format_keys.h"

#include "config/profile_file.h"
#include "config/settings_number.h"
#include "config/settings_store.h"
#include "base/path_style.h"
#include "config/network_address.h"
#include "config/port_name.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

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

// An event script named without a folder lives in the data folder.
QString event_script_path(const QString& data_folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return name;
    return data_folder + name;
}

int as_int(const KeyValue& v)
{
    return std::get<int>(v);
}

bool as_bool(const KeyValue& v)
{
    return std::get<bool>(v);
}

const QString& as_text(const KeyValue& v)
{
    return std::get<QString>(v);
}

// The port field on saving: a whole number (limited to 1..255; the field then shows
// "1"), a network port (tcp:// or rfc2217://) or a device written by name. Anything
// else cannot be saved.
PortId port_to_save(MachineFormat& p)
{
    PortId port;
    const QString text = p.comm_port.trimmed();
    int whole = 0;
    if (parse_profile_integer(text, whole)) {
        int n = round_half_even(evaluate_setting_text(text));
        if (n < 1 || n > 255) {
            n = 1;
            p.comm_port = QStringLiteral("1");
        }
        port.number = n;
    } else if (is_network_port_text(text)) {
        // A network port is kept as written, once it is known to make sense.
        const ParsedNetworkAddress parsed = parse_network_address(text);
        if (!parsed.address)
            throw ConversionError(parsed.error.toStdString());
        port.name = text;
    } else if (is_port_device_name(text)) {
        port.name = text;
    } else {
        throw not_an_integer(p.comm_port);
    }
    return port;
}

// The rows are in loading order. A load reads no key twice and a save writes none twice;
// "UseSubprograms" and "UseLOOP" are written as 0 for the files of older programs, and
// the script names and "AutoReceiveSeconds" are only ever set by editing the file.
std::vector<FormatKey> make_format_keys()
{
    const KeySection format = KeySection::Format;
    const QString none;
    return {
        {QStringLiteral("DefaultDir"), format, none, 1, 9,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.default_dir = with_trailing_delimiter(as_text(v)); },
         [](FormatRecord& r) -> KeyValue { return r.panel.default_dir; }},

        {QStringLiteral("CommPort"), format, QStringLiteral("1"), 2, 1,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.port = parse_port_field(as_text(v));
             r.panel.comm_port = port_field_text(r.copy.port);
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.port = port_to_save(r.panel);
             return port_field_text(r.copy.port);
         }},

        // The copy keeps a rate the panel's list does not offer; the list then selects nothing.
        {QStringLiteral("CommBaudRate"), format, 4800, 3, 2,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.baud = as_int(v);
             const QString baud = QString::number(r.copy.baud);
             r.panel.baud_text = panel_baud_rates().contains(baud) ? baud : QString();
         },
         [](FormatRecord& r) -> KeyValue {
             if (!parse_profile_integer(r.panel.baud_text, r.copy.baud))
                 throw not_an_integer(r.panel.baud_text);
             return r.copy.baud;
         }},

        // 4 is hardware handshake; the copy keeps 1, 2 or 5 from a hand-edited file for the
        // serial code, while the panel shows software handshake and a save writes 0.
        {QStringLiteral("CommHandshake"), format, 0, 4, 3,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.handshake = static_cast<Handshake>(as_int(v));
             r.panel.handshake_cts = r.copy.handshake == Handshake::Hardware;
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.handshake = r.panel.handshake_cts ? Handshake::Hardware : Handshake::Software;
             return static_cast<int>(r.copy.handshake);
         }},

        // Not limited when read; a save evaluates the field and keeps it within 0..100.
        {QStringLiteral("PunchWait"), format, 0, 5, 8,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.punch_wait = as_int(v);
             r.panel.punch_wait = QString::number(r.copy.punch_wait);
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.punch_wait = std::clamp(round_half_even(evaluate_setting_text(r.panel.punch_wait)), 0, 100);
             r.panel.punch_wait = QString::number(r.copy.punch_wait);
             return r.copy.punch_wait;
         }},

        // Only the first letter counts. Odd parity reaches the port although the panel shows
        // none; a key present but empty reads as the default, even parity.
        {QStringLiteral("CommParity"), format, QStringLiteral("EVEN"), 6, 4,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.parity = as_text(v).isEmpty() ? QChar(u'E') : as_text(v).front();
             r.panel.even_parity = r.copy.parity == u'E';
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.parity = r.panel.even_parity ? QChar(u'E') : QChar(u'N');
             return QString(r.copy.parity);
         }},

        {QStringLiteral("CommDataBits"), format, 7, 7, 5,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.data_bits = as_int(v) == 8 ? 8 : 7;
             r.panel.data_bits8 = r.copy.data_bits == 8;
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.data_bits = r.panel.data_bits8 ? 8 : 7;
             return r.copy.data_bits;
         }},

        {QStringLiteral("CommStopBits"), format, 2, 8, 6,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.stop_bits = as_int(v) == 1 ? 1 : 2;
             r.panel.stop_bits1 = r.copy.stop_bits == 1;
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.stop_bits = r.panel.stop_bits1 ? 1 : 2;
             return r.copy.stop_bits;
         }},

        {QStringLiteral("WaitForSignal"), format, true, 9, 7,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.wait_for_signal = as_bool(v); },
         [](FormatRecord& r) -> KeyValue { return r.panel.wait_for_signal; }},

        {QStringLiteral("SelectStart"), format, false, 10, 10,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.select_start = as_bool(v); },
         [](FormatRecord& r) -> KeyValue { return r.panel.select_start; }},

        {QStringLiteral("DefaultExt"), format, none, 11, 13,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.default_ext = normalize_extension(as_text(v)); },
         [](FormatRecord& r) -> KeyValue {
             r.panel.default_ext = normalize_extension(r.panel.default_ext);
             return r.panel.default_ext;
         }},

        {QStringLiteral("FilterFiles"), format, false, 12, 14,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.filter_files = as_bool(v); },
         [](FormatRecord& r) -> KeyValue { return r.panel.filter_files; }},

        {QStringLiteral("UseSubprograms"), format, false, 0, 11, nullptr, [](FormatRecord&) -> KeyValue { return false; }},

        {QStringLiteral("UseLOOP"), format, false, 0, 12, nullptr, [](FormatRecord&) -> KeyValue { return false; }},

        {QStringLiteral("AfterReceiveTimer"), format, false, 13, 16,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.after_receive_timer = as_bool(v); },
         [](FormatRecord& r) -> KeyValue { return r.panel.after_receive_timer; }},

        {QStringLiteral("AutoReceiveSeconds"), format, 2, 14, 0,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             const int seconds = as_int(v);
             r.copy.auto_receive_seconds = seconds < 2 || seconds > 5 ? 2 : seconds;
         },
         nullptr},

        {QStringLiteral("StripBlankLines"), format, false, 15, 17,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.strip_blank_lines = as_bool(v); },
         [](FormatRecord& r) -> KeyValue { return r.panel.strip_blank_lines; }},

        {QStringLiteral("AfterString"), format, none, 16, 18,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.panel.after_string = as_text(v); },
         [](FormatRecord& r) -> KeyValue { return r.panel.after_string; }},

        // The file-type box has three items; anything else reads as a plain program.
        {QStringLiteral("FileType"), format, 0, 17, 15,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             const int type = as_int(v);
             r.copy.file_type = type < 0 || type > 2 ? 0 : type;
             r.panel.file_type = r.copy.file_type;
         },
         [](FormatRecord& r) -> KeyValue {
             r.copy.file_type = r.panel.file_type;
             return r.panel.file_type;
         }},

        {QStringLiteral("InputFilter"), format, none, 18, 0,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.copy.input_filter = as_text(v); }, nullptr},

        {QStringLiteral("OutputFilter"), format, none, 19, 0,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.copy.output_filter = as_text(v); }, nullptr},

        {QStringLiteral("SendEvent"), format, none, 20, 0,
         [](FormatRecord& r, const KeyValue& v, const QString& data_folder) {
             r.copy.send_event = event_script_path(data_folder, as_text(v));
         },
         nullptr},

        {QStringLiteral("ReceiveEvent"), format, none, 21, 0,
         [](FormatRecord& r, const KeyValue& v, const QString& data_folder) {
             r.copy.receive_event = event_script_path(data_folder, as_text(v));
         },
         nullptr},

        // "Lathe" (any letter case) draws X as a diameter; anything else is a mill.
        {QStringLiteral("ToolpathKind"), format, QStringLiteral("Mill"), 22, 0,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             r.copy.toolpath_kind = as_text(v).trimmed().compare(QLatin1String("Lathe"), Qt::CaseInsensitive) == 0
                                        ? ToolpathKind::Lathe
                                        : ToolpathKind::Mill;
         },
         nullptr},

        // A rate that is no positive number reads as the default.
        {QStringLiteral("RapidRate"), format, 10000, 23, 0,
         [](FormatRecord& r, const KeyValue& v, const QString&) {
             const int rate = as_int(v);
             r.copy.rapid_rate = rate > 0 ? rate : 10000;
         },
         nullptr},

        {QStringLiteral("RestartTemplate"), format, none, 24, 0,
         [](FormatRecord& r, const KeyValue& v, const QString&) { r.copy.restart_template = as_text(v); }, nullptr},

        // Read at start-up with the global section; written with every format.
        {QStringLiteral("AutoKeyboard"), KeySection::Global, true, 0, 19, nullptr,
         [](FormatRecord& r) -> KeyValue { return r.auto_keyboard; }},
    };
}

// The rows with a place in one order, sorted by it.
std::vector<const FormatKey*> in_order(int FormatKey::*place)
{
    std::vector<const FormatKey*> keys;
    for (const FormatKey& k : format_keys())
        if (k.*place > 0)
            keys.push_back(&k);
    std::sort(keys.begin(), keys.end(), [place](const FormatKey* a, const FormatKey* b) { return a->*place < b->*place; });
    return keys;
}

KeyValue read_value(const ProfileFile& ini, const QString& section, const FormatKey& key)
{
    if (const int* def = std::get_if<int>(&key.def))
        return ini.read_integer(section, key.name, *def);
    if (const bool* def = std::get_if<bool>(&key.def))
        return ini.read_bool(section, key.name, *def);
    return ini.read_string(section, key.name, as_text(key.def));
}

void write_value(ProfileBatch& batch, const QString& section, const FormatKey& key, const KeyValue& value)
{
    Q_ASSERT(value.index() == key.def.index());
    if (const int* v = std::get_if<int>(&value))
        batch.write_integer(section, key.name, *v);
    else if (const bool* v = std::get_if<bool>(&value))
        batch.write_bool(section, key.name, *v);
    else
        batch.write_string(section, key.name, as_text(value));
}

} // namespace

const std::vector<FormatKey>& format_keys()
{
    static const std::vector<FormatKey> keys = make_format_keys();
    return keys;
}

void read_format_keys(const ProfileFile& ini, const QString& section, const QString& data_folder, FormatRecord& r)
{
    static const std::vector<const FormatKey*> keys = in_order(&FormatKey::read_at);
    for (const FormatKey* key : keys)
        key->load(r, read_value(ini, section, *key), data_folder);
}

void write_format_keys(ProfileBatch& batch, const QString& section, const QString& global_section, FormatRecord& r)
{
    static const std::vector<const FormatKey*> keys = in_order(&FormatKey::written_at);
    for (const FormatKey* key : keys)
        write_value(batch, key->section == KeySection::Global ? global_section : section, *key, key->save(r));
}
