// The settings file on arbitrary contents. First the profile-file module: keys written
// with values the fuzzer chose read back exactly, and every entry not written reads as
// before. Then the machine-format records: load, change, save, and a fresh load gives
// back what was saved.
#include "fuzz_support.h"

#include "config/machine_list.h"
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "base/path_style.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <utility>

namespace {

// Passed as the default of every read, so an entry that is absent reads as this text and differs
// from any empty value that was written.
const QString kMissing = QStringLiteral("\x01missing");

QString scratch_folder()
{
    return fuzz_scratch_folder();
}

QString ini_path()
{
    // The scratch folder already ends in "/", so plain concatenation names a file inside it;
    // LLVMFuzzerTestOneInput fills this same file before each input.
    return scratch_folder() + QStringLiteral("dnc.ini");
}

// What one line of the file can carry as a value: anything but a line break.
QString fuzz_value(FuzzedDataProvider& data)
{
    // At most 48 bytes, decoded one character per byte, so a value has at most 48 characters
    // before line breaks are removed.
    QString v = fuzz_text(data, 48);
    v.remove(u'\r');
    v.remove(u'\n');
    return v;
}

// Keys are the program's own names; a key of the fuzzer's is taken when a line can
// carry it as a key (no "=", no blanks around it, not read as a section or comment).
QString fuzz_key(FuzzedDataProvider& data)
{
    static const QStringList program_keys = {
        QStringLiteral("LastMachine"), QStringLiteral("AutoKeyboard"), QStringLiteral("CommPort"),
        QStringLiteral("AfterString"), QStringLiteral("DefaultDir"),   QStringLiteral("Dir1"),
    };
    // Half the time one of the six program keys is taken. A fuzzer key that could not stand as a
    // key on its own line falls back to "LastMachine"; for example " Dir" fails the trimmed test
    // and becomes "LastMachine".
    if (data.ConsumeBool())
        return program_keys[data.ConsumeIntegralInRange<qsizetype>(0, program_keys.size() - 1)];
    const QString key = fuzz_value(data);
    if (key.isEmpty() || key.contains(u'=') || key.trimmed() != key || key.startsWith(u'[') || key.startsWith(u';'))
        return program_keys.front();
    return key;
}

QString fuzz_section(FuzzedDataProvider& data, const QStringList& existing)
{
    // Reusing a section that is already in the file lets the writes overwrite existing entries,
    // not only add new ones.
    if (!existing.isEmpty() && data.ConsumeBool())
        return existing[data.ConsumeIntegralInRange<qsizetype>(0, existing.size() - 1)];
    const QString name = fuzz_value(data);
    // A name with any problem other than None or Reserved is replaced by "Default", so reserved
    // names are still written.
    const FormatNameProblem problem = check_format_name(name, {});
    if (problem != FormatNameProblem::None && problem != FormatNameProblem::Reserved)
        return QStringLiteral("Default");
    return name;
}

using EntryKey = std::pair<QString, QString>;
EntryKey entry_key(const QString& section, const QString& key)
{
    // The checks treat names that differ only in case as one entry. Writing ("Dir1", "x") and then
    // ("DIR1", "y") leaves one map slot, and "y" is expected when it is read back.
    return {section.toCaseFolded(), key.toCaseFolded()};
}

void fuzz_profile_file(FuzzedDataProvider& data)
{
    ProfileFile ini(ini_path());
    const QStringList sections_before = ini.read_sections();
    std::map<EntryKey, std::pair<EntryKey, QString>> before; // folded key -> (names, value)
    // The snapshot is capped at 6 sections of 12 keys each, which bounds the reads per input
    // whatever the file holds.
    for (const QString& s : sections_before.mid(0, 6))
        for (const QString& k : ini.read_section_keys(s).mid(0, 12))
            before[entry_key(s, k)] = {{s, k}, ini.read_string(s, k, kMissing)};

    std::map<EntryKey, std::pair<EntryKey, QString>> written;
    const int writes = data.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < writes; ++i) {
        const QString section = fuzz_section(data, sections_before);
        const QString key = fuzz_key(data);
        const QString value = fuzz_value(data);
        try {
            ini.write_string(section, key, value);
        } catch (const ProfileWriteError&) {
            // The file lies in the run's own scratch folder, so a write that fails here counts as
            // a failed check.
            FUZZ_CHECK(!"the settings file could not be written");
        }
        // A later write to the same folded key replaces the earlier one, so only the last value is
        // expected.
        written[entry_key(section, key)] = {{section, key}, value};
    }

    for (const auto& [folded, entry] : written)
        FUZZ_CHECK_TEXT(ini.read_string(entry.first.first, entry.first.second, kMissing), entry.second);
    // Entries that were overwritten are skipped here; every other entry from the snapshot must
    // read exactly as before.
    for (const auto& [folded, entry] : before)
        if (!written.count(folded))
            FUZZ_CHECK_TEXT(ini.read_string(entry.first.first, entry.first.second, kMissing), entry.second);
    // Sections keep their order; new ones come after them.
    const QStringList sections_after = ini.read_sections();
    // Only the prefix is compared, because new sections may be appended after the existing ones.
    FUZZ_CHECK(sections_after.mid(0, sections_before.size()) == sections_before);
}

// The first block's FuzzLine is destroyed before the second is built, so the checks below read the
// format through a fresh context.
void fuzz_machine_format(FuzzedDataProvider& data)
{
    QString name;
    MachineFormat saved;
    FormatCopy saved_copy;
    {
        FuzzLine line(0);
        AppContext& ctx = *line.ctx;
        ctx.data_folder = scratch_folder();
        load_global_settings(ctx);
        // value() returns an empty string for an index outside the list.
        name = ctx.machine_list.value(data.ConsumeIntegralInRange<qsizetype>(0, ctx.machine_list.size() - 1));
        // The check runs with an empty list, so only the name itself is judged.
        if (check_format_name(name, {}) != FormatNameProblem::None)
            return; // a section the program never writes a format into
        ctx.machine_dropdown = name;
        load_machine_format(ctx, name);

        MachineFormat& p = ctx.panel;
        if (data.ConsumeBool())
            p.after_string = fuzz_value(data);
        if (data.ConsumeBool())
            p.default_dir = with_trailing_delimiter(fuzz_value(data));
        if (data.ConsumeBool())
            p.default_ext = fuzz_value(data);
        if (data.ConsumeBool())
            p.comm_port = fuzz_value(data);
        if (data.ConsumeBool())
            p.punch_wait = fuzz_value(data);
        if (data.ConsumeBool())
            p.baud_text = panel_baud_rates().value(data.ConsumeIntegralInRange<qsizetype>(0, panel_baud_rates().size()));
        p.handshake_cts = data.ConsumeBool();
        p.even_parity = data.ConsumeBool();
        p.data_bits8 = data.ConsumeBool();
        p.stop_bits1 = data.ConsumeBool();
        p.wait_for_signal = data.ConsumeBool();
        p.select_start = data.ConsumeBool();
        p.filter_files = data.ConsumeBool();
        p.after_receive_timer = data.ConsumeBool();
        p.strip_blank_lines = data.ConsumeBool();
        // file_type takes one of the three values 0, 1 or 2.
        p.file_type = data.ConsumeIntegralInRange(0, 2);
        try {
            save_machine_format(ctx, name);
        } catch (const ConversionError&) {
            return; // a port or baud text that is no number stops the save, as it should
        }
        // The values are taken after the save, so the expectation is whatever the save left in the
        // panel and the copy.
        saved = ctx.panel;
        saved_copy = ctx.copy;
    }

    FuzzLine line(0);
    AppContext& ctx = *line.ctx;
    ctx.data_folder = scratch_folder();
    load_global_settings(ctx);
    // The list is compared without regard to case, so a name that was saved in different letters
    // still counts as found.
    FUZZ_CHECK(ctx.machine_list.contains(name, Qt::CaseInsensitive));
    load_machine_format(ctx, name);
    const MachineFormat& p = ctx.panel;
    // comm_port is not compared as text; the port is checked through copy.port below.
    FUZZ_CHECK_TEXT(p.after_string, saved.after_string);
    FUZZ_CHECK_TEXT(p.default_dir, saved.default_dir);
    FUZZ_CHECK_TEXT(p.default_ext, saved.default_ext);
    FUZZ_CHECK_TEXT(p.punch_wait, saved.punch_wait);
    FUZZ_CHECK_TEXT(p.baud_text, saved.baud_text);
    FUZZ_CHECK(p.handshake_cts == saved.handshake_cts);
    FUZZ_CHECK(p.even_parity == saved.even_parity);
    FUZZ_CHECK(p.data_bits8 == saved.data_bits8);
    FUZZ_CHECK(p.stop_bits1 == saved.stop_bits1);
    FUZZ_CHECK(p.wait_for_signal == saved.wait_for_signal);
    FUZZ_CHECK(p.select_start == saved.select_start);
    FUZZ_CHECK(p.filter_files == saved.filter_files);
    FUZZ_CHECK(p.after_receive_timer == saved.after_receive_timer);
    FUZZ_CHECK(p.strip_blank_lines == saved.strip_blank_lines);
    FUZZ_CHECK(p.file_type == saved.file_type);
    const FormatCopy& c = ctx.copy;
    FUZZ_CHECK(c.port == saved_copy.port);
    FUZZ_CHECK(c.baud == saved_copy.baud);
    FUZZ_CHECK(c.handshake == saved_copy.handshake);
    FUZZ_CHECK(c.parity == saved_copy.parity);
    FUZZ_CHECK(c.data_bits == saved_copy.data_bits);
    FUZZ_CHECK(c.stop_bits == saved_copy.stop_bits);
    FUZZ_CHECK(c.punch_wait == saved_copy.punch_wait);
    FUZZ_CHECK(c.file_type == saved_copy.file_type);
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // Up to 4096 bytes of arbitrary content become the whole settings file, and Truncate removes
    // whatever the previous input left.
    const std::string content = data.ConsumeRandomLengthString(4096);
    {
        QFile f(ini_path());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content.data(), static_cast<qint64>(content.size()));
    }
    // One bool picks which check this input runs.
    if (data.ConsumeBool())
        fuzz_profile_file(data);
    else
        fuzz_machine_format(data);
    return 0;
}
