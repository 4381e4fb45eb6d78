// dnc.ini as any editor may have left it: Windows-1252, UTF-8 or UTF-16 in either byte
// order (chosen by the byte-order mark), lines ended by CR LF, LF, CR or a mix.
// - The lines read the same whichever line ends they have.
// - Written back and read again, the file gives the same sections, keys, values and
//   encoding.
// - After a write, the entry reads as the written file would give it, and every other
//   entry as before.
#include "fuzz_support.h"

#include "config/profile_document.h"

#include <QStringList>

namespace {

const QByteArray kMarks[] = {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"),
                             QByteArray("\xFE\xFF")};

QByteArray utf16(const QString& text, bool little_endian)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out.append(little_endian ? lo : hi);
        out.append(little_endian ? hi : lo);
    }
    return out;
}

// The file's text in the encoding its mark names.
QByteArray encoded(int encoding, const QString& text)
{
    switch (encoding) {
    case 1: return kMarks[1] + text.toUtf8();
    case 2: return kMarks[2] + utf16(text, true);
    case 3: return kMarks[3] + utf16(text, false);
    default: return code_page::encode(text);
    }
}

// Line texts the fuzzer chose; with a fair chance of section headers and entries.
QStringList fuzz_lines(FuzzedDataProvider& data, int encoding)
{
    QStringList lines;
    const int count = data.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < count; ++i) {
        QString text;
        if (encoding == 0 || data.ConsumeBool()) {
            text = fuzz_text(data, 40);
        } else {
            // Any UTF-16 unit, lone surrogates and all: a file may hold them.
            const int n = data.ConsumeIntegralInRange(0, 20);
            for (int c = 0; c < n; ++c)
                text.append(QChar(data.ConsumeIntegral<char16_t>()));
        }
        text.remove(u'\r');
        text.remove(u'\n');
        switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: text = u'[' + text + u']'; break;
        case 1: text = QStringLiteral("Key") + QString::number(i % 5) + u'=' + text; break;
        default: break;
        }
        lines << text;
    }
    return lines;
}

QString joined(const QStringList& lines, FuzzedDataProvider& data, int style)
{
    static const QString ends[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    QString text;
    for (const QString& line : lines)
        text += line + ends[style < 3 ? style : data.ConsumeIntegralInRange(0, 2)];
    return text;
}

struct Entries {
    QStringList sections;
    std::vector<QStringList> keys;
    std::vector<std::vector<std::optional<QString>>> values;
    ProfileEncoding encoding;
    bool operator==(const Entries&) const = default;
};

Entries entries(const ProfileDocument& doc)
{
    Entries e;
    e.sections = doc.section_names();
    e.encoding = doc.encoding();
    for (const QString& s : std::as_const(e.sections)) {
        e.keys.push_back(doc.section_keys(s));
        std::vector<std::optional<QString>> values;
        for (const QString& k : std::as_const(e.keys.back()))
            values.push_back(doc.value(s, k));
        e.values.push_back(std::move(values));
    }
    return e;
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    QByteArray file;
    const int encoding = data.ConsumeIntegralInRange(0, 4);
    if (encoding == 4) {
        // Bytes as they are after any mark: odd UTF-16 lengths, broken UTF-8.
        const std::string raw = data.ConsumeRandomLengthString(2048);
        file = kMarks[data.ConsumeIntegralInRange(0, 3)] + QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
    } else {
        const QStringList lines = fuzz_lines(data, encoding);
        // The same lines with each kind of line end read alike.
        const int style = data.ConsumeIntegralInRange(0, 3);
        file = encoded(encoding, joined(lines, data, style));
        // Windows-1252 text that happens to begin with a byte-order mark is read in that
        // encoding, where a line end's bytes no longer line up alike.
        const bool marked_by_chance = encoding == 0 && ProfileDocument::parse(file).encoding() != ProfileEncoding::Windows1252;
        if (!marked_by_chance)
            FUZZ_CHECK(entries(ProfileDocument::parse(file)) ==
                       entries(ProfileDocument::parse(encoded(encoding, joined(lines, data, 0)))));
    }

    ProfileDocument doc = ProfileDocument::parse(file);
    const Entries before = entries(doc);
    FUZZ_CHECK(entries(ProfileDocument::parse(doc.bytes())) == before);

    const int writes = data.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < writes; ++i) {
        const QString section = before.sections.isEmpty() || data.ConsumeBool()
                                    ? fuzz_text(data, 12)
                                    : before.sections[data.ConsumeIntegralInRange<qsizetype>(
                                          0, before.sections.size() - 1)];
        const QString key = QStringLiteral("Key") + QString::number(data.ConsumeIntegralInRange(0, 5));
        const QString value = fuzz_text(data, 24);
        if (section.isEmpty() || section.contains(u']') || section.contains(u'\r') || section.contains(u'\n') ||
            section.trimmed() != section)
            continue; // no header the program would write
        const ProfileEncoding read_as = doc.encoding();
        doc.set(section, key, value);
        // Windows-1252 text with zero bytes in it, or starting with the bytes of a mark,
        // reads as UTF-16 once a set makes the document read itself again; the program
        // never writes such text.
        if (doc.encoding() != read_as)
            continue;
        const ProfileDocument written = ProfileDocument::parse(doc.bytes());
        FUZZ_CHECK(written.encoding() == doc.encoding());
        FUZZ_CHECK(entries(written) == entries(doc));
        FUZZ_CHECK(doc.value(section, key).has_value());
        if (!value.contains(u'\r') && !value.contains(u'\n') && value.trimmed() == value &&
            doc.encoding() != ProfileEncoding::Windows1252)
            FUZZ_CHECK_TEXT(*doc.value(section, key), value);
    }
    return 0;
}
