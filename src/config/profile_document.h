#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// How a settings file is encoded: a byte-order mark selects UTF-8 or UTF-16 as
// Windows' profile reader does; without one the file is Windows-1252.
enum class ProfileEncoding { Windows1252, Utf8, Utf16LE, Utf16BE };

// One settings file parsed once: its lines grouped under the section headers that
// open them, with an index of the sections by name. It gives the bytes back as the
// file's own encoding writes them, every line ended by CR LF, and keeps every line
// it does not understand (comments, stray text) as it was.
class ProfileDocument {
public:
    ProfileDocument() = default;
    // Any bytes are accepted; lines end at CR, LF or CR LF.
    static ProfileDocument parse(const QByteArray& bytes);
    QByteArray bytes() const;

    ProfileEncoding encoding() const { return encoding_; }

    // The value of the first such key in the first such section, if any.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Section names in file order, each once (as first spelt).
    QStringList section_names() const;
    // Keys of the first such section in file order, each once.
    QStringList section_keys(const QString& section) const;
    bool has_section(const QString& section) const;
    // There is text other than blanks, yet no line opens a section: nothing in it can be read.
    bool has_text_but_no_section() const;

    // An existing key keeps its place and spelling; a new key goes after the last
    // non-blank line of its section, a new section at the end. The document then reads
    // as the file written from it would read: text the encoding cannot hold turns into
    // what the file would hold, and a line break in the value starts a new line.
    void set(const QString& section, const QString& key, const QString& value);
    // Removes the first such section with every line up to the next section; false
    // when there is none.
    bool erase(const QString& section);

private:
    // A line as a stretch of text_, without its line end.
    struct Line {
        qsizetype start = 0;
        qsizetype size = 0;
    };
    struct Section {
        qsizetype header = 0; // its line in lines_
        QString name;         // as spelt there
        QString folded;       // case-folded, as the index knows it
        // Case-folded key to its first entry, counted in lines after the header; built
        // on first use and dropped when a line of the section changes.
        mutable std::optional<QHash<QString, qsizetype>> keys;
    };

    QStringView text_of(Line line) const { return QStringView(text_).mid(line.start, line.size); }
    QStringView line_text(qsizetype index) const { return text_of(lines_[static_cast<size_t>(index)]); }
    // Lines after the header up to the next section: [first, end).
    qsizetype body_end(size_t section) const;
    const QHash<QString, qsizetype>& key_index(size_t section) const;
    const Section* find(const QString& section) const;
    Line add_text(const QString& line);
    void insert_line(size_t section, qsizetype at, const QString& line);
    void rebuild_section_index();
    // Applies an edit whose text may not read back as one line, by a round trip
    // through the file's bytes.
    void reparse();
    QString as_stored(const QString& line) const;

    ProfileEncoding encoding_ = ProfileEncoding::Windows1252;
    // The decoded file, one piece, so parsing makes no string per line; text our edits
    // bring in is added at its end.
    QString text_;
    std::vector<Line> lines_;
    std::vector<Section> sections_;           // in file order
    QHash<QString, qsizetype> section_index_; // case-folded name to the first such section
};
