/*
 * Searches the program's UTF-8 lines in place, folding only a to z, and maps byte offsets back to
 * the UTF-16 columns TextPos uses. find_in_document turns the start column into a byte offset,
 * scans the rest of that line, then steps round the other lines, wrapping past the end or the
 * start, and ends on the part of the starting line not yet scanned. word_at works on a single
 * QString line.
 */
#include "base/program_search.h"

#include "base/program_document.h"

#include <array>
#include <string_view>

namespace {

// Each byte maps to itself except a to z, which drop 32 to A to Z. Bytes of multi-byte UTF-8
// sequences are all 0x80 or above and stay unchanged, so folding never breaks a character.
constexpr std::array<unsigned char, 256> make_fold()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    return t;
}
constexpr std::array<unsigned char, 256> fold = make_fold();

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// UTF-16 units in the UTF-8 text s[0, offset).
int column_of_offset(std::string_view s, size_t offset)
{
    // Only lead bytes count: a two- or three-byte character adds 1 and a four-byte one adds 2, so
    // "é1" up to offset 3 gives column 2.
    int column = 0;
    for (size_t i = 0; i < offset && i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!is_continuation(c))
            column += c >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return column;
}

// Byte offset of a UTF-16 column of the UTF-8 text s (the end when past it).
size_t offset_of_column(std::string_view s, int column)
{
    int at = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (is_continuation(c))
            continue;
        // Stops at the first lead byte whose column reaches the one asked for, so a column inside
        // a surrogate pair lands on the next character.
        if (at >= column)
            return i;
        at += c >= 0xF0 ? 2 : 1;
    }
    return s.size();
}

struct Needle {
    std::string bytes; // folded
    int columns = 0;   // its length in UTF-16 units
};

// First match starting in [begin, limit); npos when none.
size_t match_from(std::string_view hay, const Needle& needle, size_t begin, size_t limit)
{
    const std::string& n = needle.bytes;
    const size_t m = n.size();
    if (hay.size() < m)
        return std::string_view::npos;
    // A match must fit wholly in the line. limit bounds only where a match starts, not where it
    // ends.
    const size_t last = std::min(limit, hay.size() - m + 1);
    const auto first = static_cast<unsigned char>(n[0]);
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    for (size_t i = begin; i < last; ++i) {
        if (fold[h[i]] != first)
            continue;
        size_t k = 1;
        while (k < m && fold[h[i + k]] == static_cast<unsigned char>(n[k]))
            ++k;
        if (k == m)
            return i;
    }
    return std::string_view::npos;
}

// Last match starting in [0, limit); npos when none.
size_t last_match_before(std::string_view hay, const Needle& needle, size_t limit)
{
    size_t found = std::string_view::npos;
    // Each search starts one byte after the last hit, so overlapping matches count and the last
    // start below limit wins.
    for (size_t at = match_from(hay, needle, 0, limit); at != std::string_view::npos;
         at = match_from(hay, needle, at + 1, limit))
        found = at;
    return found;
}

TextRange range_at(std::string_view line, int n, size_t offset, const Needle& needle)
{
    const int column = column_of_offset(line, offset);
    return TextRange{TextPos{n, column}, TextPos{n, column + needle.columns}};
}

} // namespace

std::optional<TextRange> find_in_document(const ProgramDocument& document, const QString& needle_text, TextPos from,
                                          bool forward)
{
    const int lines = document.line_count();
    if (needle_text.isEmpty() || lines == 0)
        return std::nullopt;
    Needle needle;
    needle.bytes = needle_text.toUtf8().toStdString();
    for (char& c : needle.bytes)
        c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    needle.columns = static_cast<int>(needle_text.size());
    from.line = std::clamp(from.line, 1, lines);

    const std::string_view start_line = document.line_utf8(from.line);
    const size_t start_offset = offset_of_column(start_line, from.column);
    constexpr size_t everywhere = std::string_view::npos;
    if (forward) {
        if (size_t at = match_from(start_line, needle, start_offset, everywhere); at != everywhere)
            return range_at(start_line, from.line, at, needle);
        for (int step = 1; step <= lines; ++step) {
            const int n = (from.line - 1 + step) % lines + 1;
            const std::string_view line = document.line_utf8(n);
            // Back on the starting line: only what lies before the start is left.
            const size_t limit = n == from.line ? start_offset : everywhere;
            if (size_t at = match_from(line, needle, 0, limit); at != everywhere)
                return range_at(line, n, at, needle);
        }
        return std::nullopt;
    }
    if (size_t at = last_match_before(start_line, needle, start_offset); at != everywhere)
        return range_at(start_line, from.line, at, needle);
    for (int step = 1; step <= lines; ++step) {
        const int n = (from.line - 1 - step + 2 * lines) % lines + 1;
        const std::string_view line = document.line_utf8(n);
        size_t at = last_match_before(line, needle, everywhere);
        // On the starting line, after going all the way round, only a match at or after the start
        // offset is new.
        if (n == from.line && at != everywhere && at < start_offset)
            at = everywhere; // already looked at
        if (at != everywhere)
            return range_at(line, n, at, needle);
    }
    return std::nullopt;
}

std::pair<int, int> word_at(const QString& line, int column)
{
    auto in_word = [](QChar c) {
        return !c.isSpace() && c != u'(' && c != u')' && c != u';' && c != u',' && c != u'=';
    };
    // A letter after a number starts the next NC word.
    auto starts_word = [&](int i) {
        return i > 0 && line.at(i).isLetter() && (line.at(i - 1).isDigit() || line.at(i - 1) == u'.');
    };
    const int size = static_cast<int>(line.size());
    if (size == 0)
        return {0, 0};
    // For "G01X10.5Y3" at column 5, both walks stop where starts_word sees X after 1 and Y after
    // 5, giving [3, 8), "X10.5".
    int at = std::clamp(column, 0, size - 1);
    if (!in_word(line.at(at))) {
        // A tap just after a word's end takes that word.
        if (at > 0 && in_word(line.at(at - 1)) && column >= size)
            --at;
        else
            return {column, column};
    }
    int start = at;
    while (start > 0 && in_word(line.at(start - 1)) && !starts_word(start))
        --start;
    int end = at + 1;
    while (end < size && in_word(line.at(end)) && !starts_word(end))
        ++end;
    return {start, end};
}
