#include "config/profile_document.h"
#include "base/code_page.h"

#include <algorithm>

namespace {

QString fold(QStringView name)
{
    return name.toString().toCaseFolded();
}

// The name a line opens a section with, if it opens one.
std::optional<QStringView> header_name(QStringView raw)
{
    const QStringView line = raw.trimmed();
    if (line.isEmpty() || line.front() != u'[')
        return std::nullopt;
    const qsizetype close = line.indexOf(u']');
    if (close <= 0)
        return std::nullopt;
    return line.mid(1, close - 1).trimmed();
}

// An entry's value as read: without blanks at either end, and a value wrapped in
// matching quotes reads without them.
QStringView read_value(QStringView text)
{
    QStringView value = text.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

// A value that would not read back as written (white space at either end, or quotes
// around it) is stored in double quotes, which reading takes off again.
QString stored_value(const QString& value)
{
    if (read_value(value) == value)
        return value;
    return u'"' + value + u'"';
}

struct Entry {
    QStringView key;
    QStringView value;
};

// A line of the form key=value; comments, headers and stray text are none.
std::optional<Entry> entry_of(QStringView raw)
{
    const QStringView line = raw.trimmed();
    if (line.isEmpty() || line.front() == u';' || line.front() == u'[')
        return std::nullopt;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    return Entry{line.left(eq).trimmed(), read_value(line.mid(eq + 1))};
}

// The first of equal names is the one that counts.
void add_first(QHash<QString, qsizetype>& index, const QString& folded, qsizetype at)
{
    if (!index.contains(folded))
        index.insert(folded, at);
}

bool is_blank(QStringView line)
{
    return line.trimmed().isEmpty();
}

QString utf16_text(const char* data, qsizetype size, bool little_endian)
{
    QString text(size / 2, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        const unsigned lo = little_endian ? in[i] : in[i + 1];
        const unsigned hi = little_endian ? in[i + 1] : in[i];
        *out++ = QChar(static_cast<char16_t>(lo | hi << 8));
    }
    return text;
}

QByteArray utf16_bytes(const QString& text, bool little_endian)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (QChar ch : text) {
        const char lo = static_cast<char>(ch.unicode() & 0xFF);
        const char hi = static_cast<char>(ch.unicode() >> 8);
        *out++ = little_endian ? lo : hi;
        *out++ = little_endian ? hi : lo;
    }
    return bytes;
}

const QByteArray utf8_mark("\xEF\xBB\xBF");
const QByteArray utf16le_mark("\xFF\xFE");
const QByteArray utf16be_mark("\xFE\xFF");

// UTF-16 saved without a mark: a Windows-1252 text never holds a zero byte, while in
// UTF-16 every character of the Latin range has one, on the high byte's side. Which
// side the zeros are on tells the byte order. The bytes CR LF side by side are a
// Windows-1252 line end: UTF-16 spells its line ends with a zero byte between them.
// Without that rule a Windows-1252 file holding a zero byte could turn into UTF-16
// once written back, with every line end it gains, and lose its entries.
std::optional<ProfileEncoding> unmarked_utf16(const QByteArray& bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    if (QByteArrayView(bytes.constData(), std::min<qsizetype>(bytes.size(), 4096)).contains("\r\n"))
        return std::nullopt;
    qsizetype zeros_even = 0, zeros_odd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        zeros_even += bytes[i] == '\0';
        zeros_odd += bytes[i + 1] == '\0';
    }
    if (zeros_odd > 4 * zeros_even && zeros_odd * 4 >= n / 2)
        return ProfileEncoding::Utf16LE;
    if (zeros_even > 4 * zeros_odd && zeros_even * 4 >= n / 2)
        return ProfileEncoding::Utf16BE;
    return std::nullopt;
}

QString decode(const QByteArray& bytes, ProfileEncoding& encoding)
{
    if (bytes.startsWith(utf8_mark)) {
        encoding = ProfileEncoding::Utf8;
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    if (bytes.startsWith(utf16le_mark) || bytes.startsWith(utf16be_mark)) {
        const bool le = bytes.startsWith(utf16le_mark);
        encoding = le ? ProfileEncoding::Utf16LE : ProfileEncoding::Utf16BE;
        return utf16_text(bytes.constData() + 2, bytes.size() - 2, le);
    }
    if (const std::optional<ProfileEncoding> utf16 = unmarked_utf16(bytes)) {
        // Written back with its mark, so every reader knows it from then on.
        encoding = *utf16;
        return utf16_text(bytes.constData(), bytes.size(), encoding == ProfileEncoding::Utf16LE);
    }
    encoding = ProfileEncoding::Windows1252;
    return code_page::decode(bytes);
}

QByteArray encode(const QString& text, ProfileEncoding encoding)
{
    switch (encoding) {
    case ProfileEncoding::Utf8: return utf8_mark + text.toUtf8();
    case ProfileEncoding::Utf16LE: return utf16le_mark + utf16_bytes(text, true);
    case ProfileEncoding::Utf16BE: return utf16be_mark + utf16_bytes(text, false);
    case ProfileEncoding::Windows1252: break;
    }
    return code_page::encode(text);
}

// A line of our own that a reparse must place: one that breaks in two, or that would
// open a section where an entry was meant.
bool needs_reparse(const QString& stored_line, bool is_header)
{
    if (stored_line.contains(u'\r') || stored_line.contains(u'\n'))
        return true;
    return header_name(stored_line).has_value() != is_header;
}

} // namespace

ProfileDocument ProfileDocument::parse(const QByteArray& bytes)
{
    ProfileDocument doc;
    doc.text_ = decode(bytes, doc.encoding_);
    const char16_t* p = reinterpret_cast<const char16_t*>(doc.text_.constData());
    const qsizetype n = doc.text_.size();
    doc.lines_.reserve(static_cast<size_t>(n / 16 + 1));
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && p[end] != u'\r' && p[end] != u'\n')
            ++end;
        const Line line{start, end - start};
        // Only a line whose first non-blank is "[" can open a section; most do not.
        qsizetype first = start;
        while (first < end && QChar(p[first]).isSpace())
            ++first;
        const std::optional<QStringView> name =
            first < end && p[first] == u'[' ? header_name(doc.text_of(line)) : std::nullopt;
        if (name) {
            Section s;
            s.header = static_cast<qsizetype>(doc.lines_.size());
            s.name = name->toString();
            s.folded = s.name.toCaseFolded();
            add_first(doc.section_index_, s.folded, static_cast<qsizetype>(doc.sections_.size()));
            doc.sections_.push_back(std::move(s));
        }
        doc.lines_.push_back(line);
        if (end + 1 < n && p[end] == u'\r' && p[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return doc;
}

QByteArray ProfileDocument::bytes() const
{
    qsizetype size = 0;
    for (const Line& line : lines_)
        size += line.size + 2;
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (const Line& line : lines_) {
        out = std::copy_n(text_.constData() + line.start, line.size, out);
        *out++ = u'\r';
        *out++ = u'\n';
    }
    return encode(text, encoding_);
}

qsizetype ProfileDocument::body_end(size_t section) const
{
    return section + 1 < sections_.size() ? sections_[section + 1].header : static_cast<qsizetype>(lines_.size());
}

const QHash<QString, qsizetype>& ProfileDocument::key_index(size_t section) const
{
    const Section& s = sections_[section];
    if (!s.keys) {
        s.keys.emplace();
        const qsizetype end = body_end(section);
        for (qsizetype i = s.header + 1; i < end; ++i)
            if (const std::optional<Entry> e = entry_of(line_text(i)))
                add_first(*s.keys, fold(e->key), i - s.header);
    }
    return *s.keys;
}

const ProfileDocument::Section* ProfileDocument::find(const QString& section) const
{
    const auto it = section_index_.constFind(fold(section));
    return it == section_index_.constEnd() ? nullptr : &sections_[static_cast<size_t>(*it)];
}

std::optional<QString> ProfileDocument::value(const QString& section, const QString& key) const
{
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const QHash<QString, qsizetype>& keys = key_index(static_cast<size_t>(s - sections_.data()));
    const auto it = keys.constFind(fold(key));
    if (it == keys.constEnd())
        return std::nullopt;
    return entry_of(line_text(s->header + *it))->value.toString();
}

QStringList ProfileDocument::section_names() const
{
    QStringList names;
    for (size_t i = 0; i < sections_.size(); ++i)
        if (section_index_.value(sections_[i].folded) == static_cast<qsizetype>(i))
            names.append(sections_[i].name);
    return names;
}

QStringList ProfileDocument::section_keys(const QString& section) const
{
    QStringList names;
    const Section* s = find(section);
    if (!s)
        return names;
    const size_t at = static_cast<size_t>(s - sections_.data());
    const QHash<QString, qsizetype>& keys = key_index(at);
    const qsizetype end = body_end(at);
    for (qsizetype i = s->header + 1; i < end; ++i) {
        const std::optional<Entry> e = entry_of(line_text(i));
        if (e && keys.value(fold(e->key)) == i - s->header)
            names.append(e->key.toString());
    }
    return names;
}

bool ProfileDocument::has_section(const QString& section) const
{
    return find(section) != nullptr;
}

bool ProfileDocument::has_text_but_no_section() const
{
    if (!sections_.empty())
        return false;
    for (const Line& line : lines_)
        if (!is_blank(text_of(line)))
            return true;
    return false;
}

QString ProfileDocument::as_stored(const QString& line) const
{
    switch (encoding_) {
    case ProfileEncoding::Windows1252: return code_page::decode(code_page::encode(line));
    case ProfileEncoding::Utf8: return QString::fromUtf8(line.toUtf8());
    case ProfileEncoding::Utf16LE:
    case ProfileEncoding::Utf16BE: break;
    }
    return line;
}

ProfileDocument::Line ProfileDocument::add_text(const QString& line)
{
    const Line added{text_.size(), line.size()};
    text_ += line;
    return added;
}

void ProfileDocument::insert_line(size_t section, qsizetype at, const QString& line)
{
    lines_.insert(lines_.begin() + at, add_text(line));
    for (size_t i = section + 1; i < sections_.size(); ++i)
        ++sections_[i].header;
    sections_[section].keys.reset();
}

void ProfileDocument::set(const QString& section, const QString& key, const QString& value)
{
    const QString stored = stored_value(value);
    const auto found = section_index_.constFind(fold(section));
    if (found == section_index_.constEnd()) {
        // A new section at the end of the file.
        const QString header = as_stored(u'[' + section + u']');
        const QString entry = as_stored(key + u'=' + stored);
        const bool reread = needs_reparse(header, true) || needs_reparse(entry, false);
        Section s;
        s.header = static_cast<qsizetype>(lines_.size());
        lines_.push_back(add_text(header));
        lines_.push_back(add_text(entry));
        if (reread) {
            reparse();
            return;
        }
        s.name = header_name(header)->toString();
        s.folded = s.name.toCaseFolded();
        add_first(section_index_, s.folded, static_cast<qsizetype>(sections_.size()));
        sections_.push_back(std::move(s));
        return;
    }
    const size_t at = static_cast<size_t>(*found);
    const Section& s = sections_[at];
    const QHash<QString, qsizetype>& keys = key_index(at);
    const auto existing = keys.constFind(fold(key));
    QString line;
    if (existing != keys.constEnd()) {
        // Keep the key as spelt in the file.
        const qsizetype index = s.header + *existing;
        line = as_stored(entry_of(line_text(index))->key.toString() + u'=' + stored);
        lines_[static_cast<size_t>(index)] = add_text(line);
        s.keys.reset();
    } else {
        qsizetype after_last = s.header + 1;
        const qsizetype end = body_end(at);
        for (qsizetype i = s.header + 1; i < end; ++i)
            if (!is_blank(line_text(i)))
                after_last = i + 1;
        line = as_stored(key + u'=' + stored);
        insert_line(at, after_last, line);
    }
    if (needs_reparse(line, false))
        reparse();
}

bool ProfileDocument::erase(const QString& section)
{
    const auto found = section_index_.constFind(fold(section));
    if (found == section_index_.constEnd())
        return false;
    const size_t at = static_cast<size_t>(*found);
    const qsizetype first = sections_[at].header;
    const qsizetype end = body_end(at);
    lines_.erase(lines_.begin() + first, lines_.begin() + end);
    sections_.erase(sections_.begin() + static_cast<qsizetype>(at));
    for (size_t i = at; i < sections_.size(); ++i)
        sections_[i].header -= end - first;
    rebuild_section_index();
    return true;
}

void ProfileDocument::rebuild_section_index()
{
    section_index_.clear();
    for (size_t i = 0; i < sections_.size(); ++i)
        add_first(section_index_, sections_[i].folded, static_cast<qsizetype>(i));
}

void ProfileDocument::reparse()
{
    *this = parse(bytes());
}
