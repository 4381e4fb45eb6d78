/*
 * Finds the parts of one NC line: its comment span, where an address text occurs and how long the
 * value after it runs. split_comment is the only function here that builds new strings. The others
 * return positions and lengths on views of the line.
 */
#include "script/nc_word_line.h"

namespace nc_words {

bool is_number_character(QChar c)
{
    const char16_t u = c.unicode();
    // Besides digits, point and signs, '*', '/' and tab count as number characters, so a value
    // text can include them.
    return (u >= u'0' && u <= u'9') || u == u'.' || u == u'+' || u == u'-' || u == u'*' || u == u'/'
        || u == u'\t';
}

CommentSpan find_comment(QStringView line)
{
    CommentSpan span;
    // Only the first start marker and the first end marker in the whole line are looked at.
    const qsizetype open = line.indexOf(QChar(comment_start));
    if (open < 0)
        return span;
    span.present = true;
    span.start = open;
    const qsizetype close = line.indexOf(QChar(comment_end));
    // Without an end marker, the comment runs to the end of the line.
    if (close < 0)
        span.length = line.size() - open;
    else if (close > open)
        span.length = close - open + 1;
    // A ")" ahead of the "(" leaves an empty comment.
    return span;
}

SplitLine split_comment(const QString& line)
{
    SplitLine out;
    const CommentSpan span = find_comment(line);
    out.has_comment = span.present;
    // An empty span still sets has_comment, but rest keeps the whole line.
    if (!span.present || span.length == 0) {
        out.rest = line;
        return out;
    }
    out.comment = line.mid(span.start, span.length);
    out.rest.reserve(line.size() - span.length);
    out.rest.append(QStringView(line).left(span.start));
    out.rest.append(QStringView(line).mid(span.start + span.length));
    return out;
}

qsizetype find_address(QStringView line, QStringView address)
{
    // Returns -1 so that an empty address is never found.
    if (address.isEmpty())
        return -1;
    // The first occurrence anywhere in the line counts, with no check of what stands before it.
    return line.indexOf(address);
}

qsizetype value_text_length(QStringView line, qsizetype from)
{
    // Gives 0 when from is at the end of the line or its character is not a number character.
    qsizetype i = from;
    while (i < line.size() && is_number_character(line[i]))
        ++i;
    return i - from;
}

} // namespace nc_words
