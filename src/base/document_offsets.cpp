/*
 * Maps between line-and-column positions and offsets in the joined text. build_to fills starts_
 * lazily up to the line asked for, and the lines_changed handler cuts it back, so every query
 * builds only what it needs. Columns are clamped to the line's length and lines to the document's
 * range.
 */
#include "base/document_offsets.h"

#include "base/program_document.h"

#include <algorithm>

DocumentOffsets::DocumentOffsets(const ProgramDocument& document) : document_(document)
{
    connect(&document_, &ProgramDocument::lines_changed, this, [this](int first, int) {
        if (first >= 1 && static_cast<size_t>(first) < starts_.size())
            starts_.resize(static_cast<size_t>(first));
        else if (first < 1)
            starts_.clear();
    });
}

qint64 DocumentOffsets::line_length(int n) const
{
    qint64 units = 0;
    for (const char ch : document_.line_utf8(n)) {
        const auto c = static_cast<unsigned char>(ch);
        // Continuation bytes are skipped; a lead byte of 0xF0 or more starts a character outside
        // the BMP, which takes two UTF-16 units. "aé" plus such a character gives 1 + 1 + 2 = 4.
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

void DocumentOffsets::build_to(int line)
{
    line = std::min(line, document_.line_count());
    if (starts_.empty() && line >= 1)
        starts_.push_back(0);
    while (static_cast<int>(starts_.size()) < line) {
        const int n = static_cast<int>(starts_.size());
        // The next start is this start plus this line's length plus one for the "\n".
        starts_.push_back(starts_.back() + line_length(n) + 1);
    }
}

qint64 DocumentOffsets::total()
{
    const int lines = document_.line_count();
    if (lines == 0)
        return 0;
    build_to(lines);
    // The last line has no "\n" after it, so the total is its start plus its length.
    return starts_.back() + line_length(lines);
}

qint64 DocumentOffsets::offset_of(TextPos pos)
{
    const int lines = document_.line_count();
    if (lines == 0)
        return 0;
    pos.line = std::clamp(pos.line, 1, lines);
    build_to(pos.line);
    return starts_[static_cast<size_t>(pos.line - 1)] + std::clamp<qint64>(pos.column, 0, line_length(pos.line));
}

TextPos DocumentOffsets::position_of(qint64 offset)
{
    const int lines = document_.line_count();
    if (lines == 0 || offset <= 0)
        return TextPos{1, 0};
    build_to(lines);
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const int line = static_cast<int>(it - starts_.begin());
    // An offset past the end lands on the last line, clamped to its length.
    const qint64 column = std::min(offset - starts_[static_cast<size_t>(line - 1)], line_length(line));
    return TextPos{line, static_cast<int>(column)};
}
