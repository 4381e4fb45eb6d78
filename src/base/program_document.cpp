/*
 * Holds the program as UTF-8 text in one std::string arena, with a vector of offset and length
 * references giving one line each. Loading picks the encoding from a byte-order mark, or maps each
 * code-page byte straight to UTF-8. An edit appends the new text to the arena and leaves the old
 * text behind as dead bytes; live_bytes_ counts the bytes still referenced, and
 * compact_if_wasteful rebuilds the arena from that count. Inserts and deletes shift the caret and
 * the line selection so they stay on their text, and each change is announced through
 * lines_changed and caret_moved.
 */
#include "base/program_document.h"
#include "base/code_page.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <stdexcept>

namespace {

// Pure ASCII is the same in the code page and in UTF-8, so callers use this check to copy bytes
// unchanged; an empty view counts as ASCII.
bool is_ascii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// Appends the bytes as UTF-8 by mapping each byte of 0x80 or more through code_page::to_unicode. A
// char16_t never needs the four-byte form, so only the two- and three-byte forms are written; for
// example U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
void append_code_page_as_utf8(std::string& out, std::string_view bytes)
{
    if (is_ascii(bytes)) {
        out.append(bytes);
        return;
    }
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        const char16_t u = code_page::to_unicode(b).unicode();
        if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
}

// Calls f(line) for every line of data split at LF, CR LF or a lone CR.
template <typename F>
void for_each_line(std::string_view data, F&& f)
{
    // A break at the very end does not add an empty last line, and empty data calls f not at all.
    // "A\r\nB\rC\n" gives A, B, C; "A\n\nB" gives A, an empty line, and B.
    size_t start = 0;
    const size_t n = data.size();
    while (start < n) {
        size_t i = start;
        while (i < n && data[i] != '\n' && data[i] != '\r')
            ++i;
        f(data.substr(start, i - start));
        // The LF of a CR LF pair is stepped over here, so the pair counts as one break and not as
        // two.
        if (i < n && data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
}

} // namespace

// The message carries the 1-based line number and the character itself, so a caller can show it as
// it stands.
UnencodableText::UnencodableText(int line_number, const QString& ch)
    : std::runtime_error(QStringLiteral("Line %1 holds \"%2\", which Windows-1252 cannot store")
                             .arg(line_number)
                             .arg(ch)
                             .toStdString()),
      line(line_number),
      character(ch)
{
}

ProgramDocument::ProgramDocument() = default;

void ProgramDocument::check_line(int n) const
{
    if (n < 1 || n > line_count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(n - 1) + ")");
}

// The offset is the arena size before the append, so the reference stays correct even if the
// append moves the arena's storage.
ProgramDocument::LineRef ProgramDocument::store(std::string_view utf8)
{
    LineRef ref{arena_.size(), static_cast<quint32>(utf8.size())};
    arena_.append(utf8);
    live_bytes_ += utf8.size();
    return ref;
}

ProgramDocument::LineRef ProgramDocument::store_text(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return store(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// The view points into arena_. Any later append may reallocate it, and compaction replaces it, so
// the view must not outlive the next change to the document.
std::string_view ProgramDocument::line_utf8(int n) const
{
    check_line(n);
    const LineRef& r = lines_[static_cast<size_t>(n - 1)];
    return std::string_view(arena_.data() + r.offset, r.length);
}

QString ProgramDocument::line_text(int n) const
{
    const std::string_view s = line_utf8(n);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QByteArray ProgramDocument::line_bytes(int n) const
{
    const std::string_view s = line_utf8(n);
    // ASCII lines skip the decode and re-encode round trip through QString.
    if (is_ascii(s))
        return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    return code_page::encode(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

void ProgramDocument::set_line(int n, const QString& text)
{
    check_line(n);
    LineRef& r = lines_[static_cast<size_t>(n - 1)];
    // The old text stays in the arena as dead bytes. Only the live count drops, which is what
    // compaction measures.
    live_bytes_ -= r.length;
    r = store_text(text);
    compact_if_wasteful();
    // Caret and selection are left alone, since the line count does not change.
    emit lines_changed(n, 1);
}

void ProgramDocument::insert_line(int n, const QString& text)
{
    if (n < 1 || n > line_count() + 1)
        throw std::out_of_range("List index out of bounds (" + std::to_string(n - 1) + ")");
    const bool caret_on_a_line = caret_line_ <= line_count();
    lines_.insert(lines_.begin() + (n - 1), store_text(text));
    // The caret and the selection stay on the text they were on.
    bool moved = false;
    if (caret_on_a_line && caret_line_ >= n) {
        ++caret_line_;
        moved = true;
    }
    // For a selection of 3..5, an insert at 3 gives 4..6, an insert at 4 gives 3..6, and an insert
    // at 6 leaves it as it is.
    if (has_selection() && n <= sel_end_) {
        if (n <= sel_start_)
            ++sel_start_;
        ++sel_end_;
        moved = true;
    }
    // A count of -1 is sent because every line below the insert has shifted.
    emit lines_changed(n, -1);
    if (moved)
        emit caret_moved();
}

void ProgramDocument::delete_line(int n)
{
    check_line(n);
    live_bytes_ -= lines_[static_cast<size_t>(n - 1)].length;
    lines_.erase(lines_.begin() + (n - 1));
    // The caret and the selection stay on the text they were on; a caret whose line
    // went is at the start of the line that took its place.
    bool moved = false;
    // A caret below the deleted line moves up one. A caret on it keeps its line number, which now
    // holds the next line, and goes to column 0.
    if (caret_line_ > n) {
        --caret_line_;
        moved = true;
    } else if (caret_line_ == n && caret_column_ != 0) {
        caret_column_ = 0;
        moved = true;
    }
    if (caret_line_ > line_count()) {
        caret_line_ = std::max(1, line_count());
        moved = true;
    }
    if (has_selection() && n <= sel_end_) {
        // For a selection of 3..5, a delete at 2 gives 2..4 and a delete at 4 gives 3..4. Deleting
        // the only selected line, as in 3..3, drives the end below the start, which clears the
        // selection.
        if (n < sel_start_)
            --sel_start_;
        --sel_end_;
        if (sel_end_ < sel_start_)
            sel_start_ = sel_end_ = 0; // every selected line went
        moved = true;
    }
    compact_if_wasteful();
    emit lines_changed(n, -1);
    if (moved)
        emit caret_moved();
}

// Caret and selection are not touched, since the new line goes after every existing one.
void ProgramDocument::append_line(const QString& text)
{
    lines_.push_back(store_text(text));
    emit lines_changed(line_count(), 1);
}

void ProgramDocument::append_line_bytes(std::string_view bytes)
{
    // Converts straight into the arena without a QString, like the code-page branch of load_bytes.
    // live_bytes_ is updated by hand because store() is bypassed.
    const quint64 before = arena_.size();
    append_code_page_as_utf8(arena_, bytes);
    const quint32 length = static_cast<quint32>(arena_.size() - before);
    lines_.push_back(LineRef{before, length});
    live_bytes_ += length;
    emit lines_changed(line_count(), 1);
}

void ProgramDocument::set_file_path(const QString& path)
{
    file_path_ = path;
    emit file_path_changed(path);
}

// clear() leaves the modified flag, the file path and read-only as they are; only this resets the
// modified flag.
void ProgramDocument::clear_program()
{
    clear();
    modified_ = false;
}

void ProgramDocument::clear()
{
    arena_.clear();
    // shrink_to_fit asks for the memory of a large previous program to be given back, not merely
    // emptied.
    arena_.shrink_to_fit();
    lines_.clear();
    lines_.shrink_to_fit();
    live_bytes_ = 0;
    // The encoding is reset here, so set_text and load_bytes start from the code page unless a
    // byte-order mark says otherwise.
    encoding_ = TextEncoding::CodePage;
    caret_line_ = 1;
    caret_column_ = 0;
    sel_start_ = sel_end_ = 0;
    emit lines_changed(1, -1);
    emit caret_moved();
}

void ProgramDocument::set_text(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    clear();
    for_each_line(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                  [this](std::string_view line) { lines_.push_back(store(line)); });
    emit lines_changed(1, -1);
}

QString ProgramDocument::text() const
{
    // Lines are joined with CR LF and no break follows the last one; save_bytes, by contrast, ends
    // every line with CR LF.
    QString out;
    for (int n = 1; n <= line_count(); ++n) {
        if (n > 1)
            out += QStringLiteral("\r\n");
        out += line_text(n);
    }
    return out;
}

void ProgramDocument::set_caret(int line, int column)
{
    // Values are bounded only from below, so a caret may name a line or column past the text.
    // ProgramEditor clamps what it reads.
    caret_line_ = std::max(1, line);
    caret_column_ = std::max(0, column);
    emit caret_moved();
}

// select_lines(5, 2) gives 2..5 and select_lines(0, 0) gives 1..1. The result is not bounded by
// line_count, and it cannot clear a selection; clear_selection does that.
void ProgramDocument::select_lines(int first, int last)
{
    if (first > last)
        std::swap(first, last);
    sel_start_ = std::max(1, first);
    sel_end_ = std::max(sel_start_, last);
    emit caret_moved();
}

void ProgramDocument::select_all()
{
    // On an empty document select_lines(1, 0) would still give 1..1, a selection of a line that
    // does not exist, so the selection is cleared instead.
    if (lines_.empty()) {
        clear_selection();
        return;
    }
    select_lines(1, line_count());
}

void ProgramDocument::clear_selection()
{
    sel_start_ = sel_end_ = 0;
    emit caret_moved();
}

void ProgramDocument::set_read_only(bool on)
{
    // Listeners hear only real changes.
    if (read_only_ == on)
        return;
    read_only_ = on;
    emit read_only_changed(on);
}

void ProgramDocument::load_bytes(std::string_view data)
{
    clear();
    // Data shorter than a mark compares unequal, so an empty or one-byte file falls through to the
    // code page and gives no lines.
    auto starts_with = [&](std::string_view bom) { return data.substr(0, bom.size()) == bom; };
    if (starts_with("\xEF\xBB\xBF")) {
        encoding_ = TextEncoding::Utf8;
        data.remove_prefix(3);
        arena_.reserve(data.size());
        // UTF-8 after the mark is stored as it is, with no validation.
        for_each_line(data, [this](std::string_view line) { lines_.push_back(store(line)); });
    } else if (starts_with("\xFF\xFE") || starts_with("\xFE\xFF")) {
        // The mark has already matched, so data[0] exists; FF FE means little-endian.
        const bool le = data[0] == '\xFF';
        encoding_ = le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
        data.remove_prefix(2);
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // The whole file is decoded in one call, then converted to UTF-8 and split, so a CR or LF
        // is only found as a whole character.
        const QString text = decoder(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));
        const QByteArray utf8 = text.toUtf8();
        arena_.reserve(static_cast<size_t>(utf8.size()));
        for_each_line(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                      [this](std::string_view line) { lines_.push_back(store(line)); });
    } else {
        // The extra sixteenth leaves room for code-page bytes that grow into two or three UTF-8
        // bytes.
        arena_.reserve(data.size() + data.size() / 16);
        for_each_line(data, [this](std::string_view line) {
            const quint64 before = arena_.size();
            append_code_page_as_utf8(arena_, line);
            const quint32 length = static_cast<quint32>(arena_.size() - before);
            lines_.push_back(LineRef{before, length});
            live_bytes_ += length;
        });
    }
    emit lines_changed(1, -1);
}

int ProgramDocument::first_unencodable_line(QString* character, int from) const
{
    // A `from` below 1 counts as 1. Lines that are pure ASCII are skipped without decoding.
    for (int n = std::max(1, from); n <= line_count(); ++n) {
        const std::string_view utf8 = line_utf8(n);
        if (is_ascii(utf8))
            continue;
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (code_page::can_encode(text[i]))
                continue;
            if (character) {
                // A surrogate pair is returned whole, so the reported character reads as one
                // symbol and not half of one.
                const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
                *character = text.mid(i, pair ? 2 : 1);
            }
            return n;
        }
    }
    return 0;
}

QByteArray ProgramDocument::save_bytes() const
{
    QByteArray out;
    switch (encoding_) {
    case TextEncoding::CodePage: {
        QString character;
        // The whole text is checked before any byte is built, so nothing partial is returned when
        // a character cannot be written.
        if (const int line = first_unencodable_line(&character))
            throw UnencodableText(line, character);
        // Pure ASCII text gets exactly this size: the live UTF-8 bytes plus two per line for CR
        // LF.
        out.reserve(static_cast<qsizetype>(live_bytes_ + 2 * lines_.size()));
        for (int n = 1; n <= line_count(); ++n) {
            out += line_bytes(n);
            out += "\r\n";
        }
        break;
    }
    case TextEncoding::Utf8:
        out.reserve(static_cast<qsizetype>(3 + live_bytes_ + 2 * lines_.size()));
        // Each line is copied as stored UTF-8 behind the mark, with no re-encoding. Every line,
        // the last included, ends in CR LF.
        out += "\xEF\xBB\xBF";
        for (int n = 1; n <= line_count(); ++n) {
            const std::string_view line = line_utf8(n);
            out.append(line.data(), static_cast<qsizetype>(line.size()));
            out += "\r\n";
        }
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool le = encoding_ == TextEncoding::Utf16LE;
        QStringEncoder encoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        out += le ? QByteArrayView("\xFF\xFE") : QByteArrayView("\xFE\xFF");
        for (int n = 1; n <= line_count(); ++n)
            out += encoder(line_text(n) + QStringLiteral("\r\n"));
        break;
    }
    }
    return out;
}

void ProgramDocument::compact_if_wasteful()
{
    // Edits leave dead text behind in the arena; rebuild once it is mostly dead.
    if (arena_.size() < (1u << 20) || arena_.size() < 2 * live_bytes_)
        return;
    // Arenas under 1 MiB are never rebuilt. Above that, an arena of 3 MiB with 1 MiB live is
    // rebuilt, and one with 2 MiB live is not. The rebuild copies lines in table order, so the new
    // offsets run without gaps.
    std::string fresh;
    fresh.reserve(live_bytes_);
    for (LineRef& r : lines_) {
        const quint64 at = fresh.size();
        fresh.append(arena_, r.offset, r.length);
        r.offset = at;
    }
    arena_.swap(fresh);
}

void ProgramDocument::replace_lines(int n, int count, const QStringList& lines)
{
    // The check allows n = line_count() + 1 only when count is 0.
    if (n < 1 || count < 0 || n - 1 + count > line_count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(n - 1) + ")");
    const auto at = lines_.begin() + (n - 1);
    for (auto it = at; it != at + count; ++it)
        live_bytes_ -= it->length;
    const qsizetype common = std::min<qsizetype>(count, lines.size());
    // The first min(count, lines.size()) references are overwritten in place. `at` stays valid
    // because the table is not resized until the erase or the insert below.
    for (qsizetype i = 0; i < common; ++i)
        at[i] = store_text(lines[i]);
    if (count > lines.size()) {
        // Replacing 3 lines with 1 overwrites one line and erases two. Replacing 1 line with 3
        // overwrites one and inserts two with a single insert call.
        lines_.erase(at + common, at + count);
    } else if (lines.size() > count) {
        std::vector<LineRef> added;
        added.reserve(static_cast<size_t>(lines.size() - count));
        for (qsizetype i = common; i < lines.size(); ++i)
            added.push_back(store_text(lines[i]));
        lines_.insert(lines_.begin() + (n - 1 + common), added.begin(), added.end());
    }
    // Only the caret line is bounded; the caret column and the selection are left as they are.
    if (caret_line_ > line_count())
        caret_line_ = std::max(1, line_count());
    compact_if_wasteful();
    // An equal count tells listeners that exactly those lines changed. Otherwise later lines have
    // shifted, so -1 is sent.
    emit lines_changed(n, count == lines.size() ? count : -1);
}
