#pragma once
#include "base/text_position.h"

#include <QStringList>
#include <deque>
#include <optional>

// One edit of the editor: the lines from first_line that it replaced and the lines it
// put in their place, with the caret and selection anchor before and the caret after.
struct EditRecord {
    enum class Kind { Typing, Deleting, Other };
    Kind kind = Kind::Other;
    int first_line = 1;
    QStringList old_lines;
    QStringList new_lines;
    TextPos caret_before;
    std::optional<TextPos> anchor_before;
    TextPos caret_after;
};

// Undo and redo of the editor's own edits. Typing on one line, or deleting on one
// line, joins the previous step, so one undo takes back a word rather than a letter.
// The history keeps at most kMaxChars characters: the oldest steps go first, and an
// edit larger than that on its own is not kept at all (and empties the history, since
// the steps before it no longer fit the text).
class EditHistory {
public:
    static constexpr qsizetype kMaxChars = 16 * 1024 * 1024;

    // Characters an edit of these lines would keep; callers check before copying lines.
    static bool fits(qsizetype chars) { return chars <= kMaxChars; }

    void push(EditRecord record);
    // A step was too large to keep: nothing before it can be undone any more.
    void drop_all() { clear(); }
    void clear();

    bool can_undo() const { return !done_.empty(); }
    bool can_redo() const { return !undone_.empty(); }
    // The step to take back (moved to the redo side), or none.
    std::optional<EditRecord> take_undo();
    // The step to do again (moved back to the undo side), or none.
    std::optional<EditRecord> take_redo();

private:
    static qsizetype size_of(const EditRecord& r);
    static bool joins(const EditRecord& last, const EditRecord& next);
    void trim();

    std::deque<EditRecord> done_;
    std::deque<EditRecord> undone_;
    qsizetype chars_ = 0;
};
