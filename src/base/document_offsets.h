#pragma once
#include "base/text_position.h"

#include <QObject>
#include <vector>

class ProgramDocument;

// The program seen as one text, lines joined by "\n", with offsets counted in UTF-16
// units: what assistive technology asks for. Line starts are worked out only when
// someone asks, and only as far as asked, so a large program costs nothing until a
// screen reader reads it; an edit forgets the starts from the changed line on.
class DocumentOffsets : public QObject {
    Q_OBJECT
public:
    explicit DocumentOffsets(const ProgramDocument& document);

    // Characters in the whole text.
    qint64 total();
    qint64 offset_of(TextPos pos);
    // The place of an offset; offsets past the end give the end.
    TextPos position_of(qint64 offset);

private:
    void build_to(int line);
    qint64 line_length(int n) const;

    const ProgramDocument& document_;
    std::vector<qint64> starts_; // starts_[i] is where line i + 1 begins
};
