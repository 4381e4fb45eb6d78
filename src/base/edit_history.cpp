/*
 * Keeps undo and redo stacks of edit records, with chars_ counting only the undo side. push clears
 * redo, then merges a step into the last one where joins allows, or appends it, and trims the
 * oldest steps until the count fits. take_undo and take_redo move one record between the stacks
 * and adjust the count.
 */
#include "base/edit_history.h"

qsizetype EditHistory::size_of(const EditRecord& r)
{
    qsizetype n = 0;
    for (const QString& line : r.old_lines)
        n += line.size() + 1;
    for (const QString& line : r.new_lines)
        n += line.size() + 1;
    return n;
}

bool EditHistory::joins(const EditRecord& last, const EditRecord& next)
{
    // Only single-line steps that carry on where the last one left off.
    if (last.kind != next.kind || last.kind == EditRecord::Kind::Other)
        return false;
    // (The last step may have typed into an empty program: no old line at all.)
    if (last.old_lines.size() > 1 || last.new_lines.size() != 1 || next.old_lines.size() != 1
        || next.new_lines.size() != 1)
        return false;
    // The steps must be on the same line, with the caret where the last step left it and no
    // selection.
    if (last.first_line != next.first_line || last.caret_after != next.caret_before || next.anchor_before)
        return false;
    // A blank ends a typed word, so undo takes back one word at a time.
    const QString& typed = next.new_lines.front();
    const int at = next.caret_before.column;
    // When the character just before the caret is a blank, the next step starts a new one; the
    // blank stays with the word typed before it.
    return !(last.kind == EditRecord::Kind::Typing && at > 0 && at <= typed.size() && typed.at(at - 1) == u' ');
}

void EditHistory::push(EditRecord record)
{
    undone_.clear();
    const qsizetype size = size_of(record);
    if (!fits(size)) {
        // The steps before it would no longer match the text, so all history goes.
        clear();
        return;
    }
    if (!done_.empty() && joins(done_.back(), record)) {
        EditRecord& last = done_.back();
        chars_ -= size_of(last);
        // The merged step keeps its first old lines and caret before and takes the newest lines
        // and caret after, so one undo goes back to the text before the whole run.
        last.new_lines = std::move(record.new_lines);
        last.caret_after = record.caret_after;
        chars_ += size_of(last);
    } else {
        chars_ += size;
        done_.push_back(std::move(record));
    }
    trim();
}

void EditHistory::trim()
{
    // At least one step is kept even when it alone exceeds the limit.
    while (chars_ > kMaxChars && done_.size() > 1) {
        chars_ -= size_of(done_.front());
        done_.pop_front();
    }
}

void EditHistory::clear()
{
    done_.clear();
    undone_.clear();
    chars_ = 0;
}

std::optional<EditRecord> EditHistory::take_undo()
{
    if (done_.empty())
        return std::nullopt;
    EditRecord r = std::move(done_.back());
    done_.pop_back();
    chars_ -= size_of(r);
    // chars_ counts only the undo side, so the redo copy is not added.
    undone_.push_back(r);
    return r;
}

std::optional<EditRecord> EditHistory::take_redo()
{
    if (undone_.empty())
        return std::nullopt;
    EditRecord r = std::move(undone_.back());
    undone_.pop_back();
    // Redo does not trim, so the count can pass the limit until the next push.
    chars_ += size_of(r);
    done_.push_back(r);
    return r;
}
