#pragma once
#include <QObject>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// How a program file stores its text. A file read with a byte-order mark is written
// back with the same mark and encoding; anything else is the 8-bit code page.
enum class TextEncoding { CodePage, Utf8, Utf16LE, Utf16BE };

// Saving text in the 8-bit code page met a character it has no byte for. Nothing is
// written: a "?" in its place would change the program without a word.
class UnencodableText : public std::runtime_error {
public:
    UnencodableText(int line, const QString& character);
    int line;          // 1-based
    QString character; // the first one on that line that cannot be written
};

// The program in the editor, as lines. The engines, the scripts and the editor view
// all work on this one model. Text is kept as UTF-8 in one growing arena with a table
// of line references, so a program of hundreds of megabytes loads quickly, costs little
// more memory than the file and reaches any line in constant time.
class ProgramDocument : public QObject {
    Q_OBJECT
public:
    ProgramDocument();

    int line_count() const { return static_cast<int>(lines_.size()); }
    bool empty() const { return lines_.empty(); }

    // Lines are numbered from 1. Out-of-range numbers throw std::out_of_range.
    QString line_text(int n) const;
    // The line in the 8-bit code page of the wire and of program files.
    QByteArray line_bytes(int n) const;
    std::string_view line_utf8(int n) const;

    void set_line(int n, const QString& text);
    // Inserts before line n; n = line_count() + 1 appends. Both keep the caret and the
    // selection on the lines they were on: lines below an insert move down, a line
    // inserted inside the selection joins it, and a deleted line leaves it.
    void insert_line(int n, const QString& text);
    void delete_line(int n);
    void append_line(const QString& text);
    // The receive path: one line in the wire's code page.
    void append_line_bytes(std::string_view bytes);
    void clear();
    // Replaces the whole text, split at line breaks (CR LF, LF or CR).
    void set_text(const QString& text);
    QString text() const;

    // Caret: 1-based line, 0-based column.
    int caret_line() const { return caret_line_; }
    int caret_column() const { return caret_column_; }
    void set_caret(int line, int column = 0);

    // Selection as 1-based lines (inclusive); none when start is 0.
    bool has_selection() const { return sel_start_ > 0; }
    int selection_start_line() const { return sel_start_; }
    int selection_end_line() const { return sel_end_; }
    void select_lines(int first, int last);
    void select_all();
    void clear_selection();

    bool read_only() const { return read_only_; }
    void set_read_only(bool on);

    // The file the text was loaded from or saved to; empty for a program that has
    // none (received, typed, a restart program). file_path_changed tells each change.
    const QString& file_path() const { return file_path_; }
    void set_file_path(const QString& path);
    // The save target changes (a file picked in the open save panel) while the name
    // on show stays the loaded file's: no signal.
    void set_file_path_quietly(const QString& path) { file_path_ = path; }
    // The text differs from what the file holds: nothing may let it go unasked.
    bool modified() const { return modified_; }
    void set_modified(bool modified) { modified_ = modified; }
    // Empties the editor for a new program: no lines, nothing unsaved.
    void clear_program();

    // Loading: a byte-order mark selects UTF-8 or UTF-16, otherwise the 8-bit code page;
    // the encoding found is kept for saving.
    // Saving writes every line followed by CR LF in that encoding, the byte-order mark
    // first. Text loaded without a mark, typed into an empty editor or received is
    // saved in the code page; a character it cannot hold throws UnencodableText naming
    // the line (it is never written as "?").
    void load_bytes(std::string_view data);
    QByteArray save_bytes() const;
    // The encoding save_bytes() writes. clear() (and so set_text()) sets the code page.
    TextEncoding encoding() const { return encoding_; }
    void set_encoding(TextEncoding encoding) { encoding_ = encoding; }
    // The first line from line `from` on with a character the code page cannot hold,
    // and that character; 0 when every such line can be written in it.
    int first_unencodable_line(QString* character = nullptr, int from = 1) const;

signals:
    // Lines from `first` on changed (a count of -1 means to the end).
    void lines_changed(int first, int count);
    void caret_moved();
    void read_only_changed(bool read_only);
    void file_path_changed(const QString& path);

private:
    struct LineRef {
        quint64 offset;
        quint32 length;
    };
    LineRef store(std::string_view utf8);
    LineRef store_text(const QString& text);
    void check_line(int n) const;
    void compact_if_wasteful();

    std::string arena_;
    std::vector<LineRef> lines_;
    quint64 live_bytes_ = 0;
    int caret_line_ = 1;
    int caret_column_ = 0;
    int sel_start_ = 0;
    int sel_end_ = 0;
    bool read_only_ = false;
    QString file_path_;
    bool modified_ = false;
    TextEncoding encoding_ = TextEncoding::CodePage;

public:
    // Replaces `count` lines from line n with `lines` in one move of the line table, so
    // an edit over a large selection costs one pass, not one per line. n may be
    // line_count() + 1 with a count of 0 (appending). The caret is kept inside the text.
    void replace_lines(int n, int count, const QStringList& lines);
};
