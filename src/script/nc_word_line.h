#pragma once
#include <QString>
#include <QStringView>

// How the NC word operations see a line: plain text with at most one comment, addresses
// found by a plain search and values as runs of number characters. Nothing else about
// NC syntax is assumed.
namespace nc_words {

constexpr char16_t comment_start = u'(';
constexpr char16_t comment_end = u')';
// The characters a value text is made of. A blank ends a value.
constexpr QStringView number_characters = u"\t*+-./0123456789";

bool is_number_character(QChar c);

// The first comment: from the first "(" to the first ")", or to the end of the line when
// there is no ")". When the first ")" comes before the first "(", the line counts as
// having a comment, but an empty one.
struct CommentSpan {
    bool present = false;
    qsizetype start = 0;
    qsizetype length = 0;
};
CommentSpan find_comment(QStringView line);

// A line taken apart into its comment and the rest.
struct SplitLine {
    QString rest;
    QString comment;
    bool has_comment = false;
};
SplitLine split_comment(const QString& line);

// First occurrence of the address, letter case as given; -1 when absent or empty.
qsizetype find_address(QStringView line, QStringView address);

// Length of the value text starting at `from` (0 when none; `from` may be the end).
qsizetype value_text_length(QStringView line, qsizetype from);

} // namespace nc_words
