#pragma once
#include "base/text_position.h"

#include <QString>
#include <optional>

class ProgramDocument;

// Finding text in the program, letter case ignored (A to Z), without copying lines:
// the search runs over the document's UTF-8 text, so the whole of a large program is
// searched in one quick pass.
//
// Forward: the first place that starts at or after `from`, then from line 1 up to
// `from`. Backward: the last place that starts before `from`, then from the end back.
std::optional<TextRange> find_in_document(const ProgramDocument& document, const QString& needle, TextPos from,
                                          bool forward);

// The word under a column of a line, for a double tap: a run of characters other than
// blanks and ( ) ; , = broken before a letter that follows a digit or a point, so each
// NC word of "G01X10.5Y3" stands alone. Columns [start, end); start == end on a blank.
std::pair<int, int> word_at(const QString& line, int column);
