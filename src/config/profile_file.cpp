#include "config/profile_file.h"
#include "base/code_page.h"

#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <climits>

namespace {

// Parsed view of one line.
enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;  // section name or key
    QString value; // entry value
};

// An entry's value as read: without blanks at either end, and a value wrapped in
// matching quotes reads without them.
QString read_value(QStringView text)
{
    QStringView value = text.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toString();
}

// A value that would not read back as written (white space at either end, or quotes
// around it) is stored in double quotes, which reading takes off again.
QString stored_value(const QString& value)
{
    if (read_value(value) == value)
        return value;
    return u'"' + value + u'"';
}

ParsedLine parse_line(const QString& raw)
{
    ParsedLine p;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';'))
        return p;
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        if (close > 0) {
            p.kind = LineKind::Section;
            p.name = line.mid(1, close - 1).trimmed();
        }
        return p;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return p;
    p.kind = LineKind::Entry;
    p.name = line.left(eq).trimmed();
    p.value = read_value(QStringView(line).mid(eq + 1));
    return p;
}

bool same_name(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index range [begin, end) of the lines that belong to a section (after its header).
struct SectionRange {
    qsizetype header = -1;
    qsizetype begin = -1;
    qsizetype end = -1;
};

SectionRange find_section(const std::vector<QString>& lines, const QString& section)
{
    SectionRange r;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine p = parse_line(lines[i]);
        if (p.kind != LineKind::Section)
            continue;
        if (r.header >= 0) {
            r.end = static_cast<qsizetype>(i);
            return r;
        }
        if (same_name(p.name, section)) {
            r.header = static_cast<qsizetype>(i);
            r.begin = r.header + 1;
        }
    }
    if (r.header >= 0)
        r.end = static_cast<qsizetype>(lines.size());
    return r;
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<QString> split_lines(const QByteArray& data)
{
    std::vector<QString> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        if (nl < 0)
            nl = data.size();
        qsizetype end = nl;
        if (end > start && data[end - 1] == '\r')
            --end;
        lines.push_back(code_page::decode(std::string_view(data.constData() + start, static_cast<size_t>(end - start))));
        start = nl + 1;
    }
    return lines;
}

QByteArray join_lines(const std::vector<QString>& lines)
{
    QByteArray data;
    for (const QString& line : lines) {
        data += code_page::encode(line);
        data += "\r\n";
    }
    return data;
}

std::vector<QString> load_lines(const QString& path)
{
    return split_lines(read_file(path));
}

std::atomic<unsigned long> replace_count{0};

// The one way a settings file changes on disk.
void replace_file(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    // Unbuffered, so a short write (disk full, size limit) shows in write()'s result.
    // Buffered, it would only surface while commit() flushes, and commit() would
    // still rename the truncated file over the old one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ProfileWriteError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()).toStdString());
    if (f.write(data) != data.size()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        throw ProfileWriteError(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString());
    }
    if (!f.commit())
        throw ProfileWriteError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()).toStdString());
    ++replace_count;
}

void save_lines(const QString& path, const std::vector<QString>& lines)
{
    replace_file(path, join_lines(lines));
}

// One entry set in the lines: an existing key keeps its place and spelling, a new key
// goes after the last entry of its section, a new section at the end of the file.
void set_entry(std::vector<QString>& lines, const QString& section, const QString& key, const QString& value)
{
    const QString stored = stored_value(value);
    const QString entry = key + u'=' + stored;
    const SectionRange r = find_section(lines, section);
    if (r.header < 0) {
        lines.push_back(u'[' + section + u']');
        lines.push_back(entry);
        return;
    }
    qsizetype last_entry = r.header;
    for (qsizetype i = r.begin; i < r.end; ++i) {
        const ParsedLine p = parse_line(lines[static_cast<size_t>(i)]);
        if (p.kind == LineKind::Entry && same_name(p.name, key)) {
            // Keep the key as spelt in the file.
            lines[static_cast<size_t>(i)] = p.name + u'=' + stored;
            return;
        }
        if (!lines[static_cast<size_t>(i)].trimmed().isEmpty())
            last_entry = i;
    }
    lines.insert(lines.begin() + last_entry + 1, entry);
}

} // namespace

bool parse_profile_integer(const QString& text, int& out)
{
    QString t = text;
    bool ok = false;
    qlonglong v = 0;
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.front().isDigit())
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

QString ProfileFile::read_string(const QString& section, const QString& key, const QString& def) const
{
    const std::vector<QString> lines = load_lines(path_);
    const SectionRange r = find_section(lines, section);
    if (r.header < 0)
        return def;
    for (qsizetype i = r.begin; i < r.end; ++i) {
        const ParsedLine p = parse_line(lines[static_cast<size_t>(i)]);
        if (p.kind == LineKind::Entry && same_name(p.name, key))
            return p.value;
    }
    return def;
}

int ProfileFile::read_integer(const QString& section, const QString& key, int def) const
{
    int v = 0;
    return parse_profile_integer(read_string(section, key, QString()), v) ? v : def;
}

bool ProfileFile::read_bool(const QString& section, const QString& key, bool def) const
{
    return read_integer(section, key, def ? 1 : 0) != 0;
}

QStringList ProfileFile::read_sections() const
{
    QStringList names;
    for (const QString& line : load_lines(path_)) {
        const ParsedLine p = parse_line(line);
        if (p.kind != LineKind::Section)
            continue;
        if (!names.contains(p.name, Qt::CaseInsensitive))
            names.append(p.name);
    }
    return names;
}

QStringList ProfileFile::read_section_keys(const QString& section) const
{
    QStringList keys;
    const std::vector<QString> lines = load_lines(path_);
    const SectionRange r = find_section(lines, section);
    for (qsizetype i = r.begin; r.header >= 0 && i < r.end; ++i) {
        const ParsedLine p = parse_line(lines[static_cast<size_t>(i)]);
        if (p.kind == LineKind::Entry && !keys.contains(p.name, Qt::CaseInsensitive))
            keys.append(p.name);
    }
    return keys;
}

bool ProfileFile::section_exists(const QString& section) const
{
    return find_section(load_lines(path_), section).header >= 0;
}

void ProfileFile::write_string(const QString& section, const QString& key, const QString& value)
{
    ProfileBatch batch(*this);
    batch.write_string(section, key, value);
    batch.commit();
}

void ProfileFile::write_integer(const QString& section, const QString& key, int value)
{
    write_string(section, key, QString::number(value));
}

void ProfileFile::write_bool(const QString& section, const QString& key, bool value)
{
    write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::erase_section(const QString& section)
{
    std::vector<QString> lines = load_lines(path_);
    const SectionRange r = find_section(lines, section);
    if (r.header < 0)
        return;
    lines.erase(lines.begin() + r.header, lines.begin() + r.end);
    save_lines(path_, lines);
}

unsigned long ProfileFile::replacements()
{
    return replace_count;
}

ProfileBatch::ProfileBatch(const ProfileFile& file) : path_(file.path()), data_(read_file(path_)) {}

// The lines are split from the bytes afresh for every write, so that a value the code
// page cannot hold, or one holding a line break, acts as it would had the earlier
// writes gone to disk.
void ProfileBatch::write_string(const QString& section, const QString& key, const QString& value)
{
    std::vector<QString> lines = split_lines(data_);
    set_entry(lines, section, key, value);
    data_ = join_lines(lines);
}

void ProfileBatch::write_integer(const QString& section, const QString& key, int value)
{
    write_string(section, key, QString::number(value));
}

void ProfileBatch::write_bool(const QString& section, const QString& key, bool value)
{
    write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileBatch::commit() const
{
    replace_file(path_, data_);
}
