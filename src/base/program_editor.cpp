/*
 * Edits the document at character level: a position is a 1-based line with a 0-based column in
 * UTF-16 units, and a selection is anchor_ paired with the document's caret. Each edit replaces a
 * character range by rewriting the whole lines it touches, and records the old and new lines for
 * undo. Writes made here go through write_caret and apply, which set applying_ so the document
 * signals they cause are ignored. Any other line change clears the history and the anchor, and an
 * outside caret or selection change drops the anchor. The anchor selection is mirrored into the
 * document's line selection, and a line selection made elsewhere reads back as whole lines.
 */
#include "base/program_editor.h"

#include "base/program_document.h"
#include "base/program_search.h"

namespace {

// CR LF is replaced first, so it counts as one break and not two. The result always has at least
// one part: "" gives [""] and "a\n" gives ["a", ""], which puts the caret at the start of a new
// empty line.
QStringList split_lines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

TextRange ordered(TextPos a, TextPos b)
{
    return a <= b ? TextRange{a, b} : TextRange{b, a};
}

} // namespace

ProgramEditor::ProgramEditor(ProgramDocument& document) : document_(document)
{
    // Taken from the document so the first outside caret_moved has a position to compare against.
    caret_written_ = TextPos{document_.caret_line(), document_.caret_column()};
    connect(&document_, &ProgramDocument::lines_changed, this, [this] {
        if (applying_)
            return;
        // Undo records hold line numbers and line text, which stop matching once lines change from
        // outside, so they are discarded.
        history_.clear();
        anchor_.reset();
        emit cursor_changed();
    });
    connect(&document_, &ProgramDocument::caret_moved, this, [this] {
        if (applying_)
            return;
        // Someone else moved the caret or changed the selection: a character
        // selection of ours no longer holds.
        const bool moved = TextPos{document_.caret_line(), document_.caret_column()} != caret_written_;
        const bool reselected = document_.selection_start_line() != selection_written_first_
                                || document_.selection_end_line() != selection_written_last_;
        if (moved || reselected)
            anchor_.reset();
        emit cursor_changed();
    });
}

int ProgramEditor::line_count() const
{
    // An empty document appears as one empty line, so the caret always has a line to sit on.
    return std::max(1, document_.line_count());
}

QString ProgramEditor::line(int n) const
{
    return n >= 1 && n <= document_.line_count() ? document_.line_text(n) : QString();
}

// The line is clamped first, then the column against that line's length. In a 5-line document
// whose last line has 12 characters, (7, 40) becomes (5, 12).
TextPos ProgramEditor::clamp(TextPos pos) const
{
    pos.line = std::clamp(pos.line, 1, line_count());
    pos.column = std::clamp(pos.column, 0, static_cast<int>(line(pos.line).size()));
    return pos;
}

TextPos ProgramEditor::caret() const
{
    return clamp(TextPos{document_.caret_line(), document_.caret_column()});
}

bool ProgramEditor::editable() const
{
    return !document_.read_only();
}

std::optional<TextRange> ProgramEditor::selection() const
{
    if (anchor_) {
        const TextRange r = ordered(clamp(*anchor_), caret());
        // An anchor on the caret is no selection.
        if (!r.empty())
            return r;
        return std::nullopt;
    }
    // A selection the scripts made covers whole lines.
    if (document_.has_selection() && document_.line_count() > 0) {
        const int first = std::clamp(document_.selection_start_line(), 1, document_.line_count());
        const int last = std::clamp(document_.selection_end_line(), first, document_.line_count());
        // A line selection made elsewhere becomes a character range from column 0 of its first
        // line to the end of its last.
        return TextRange{TextPos{first, 0}, TextPos{last, static_cast<int>(line(last).size())}};
    }
    return std::nullopt;
}

QString ProgramEditor::text_of(const TextRange& range) const
{
    const TextRange r{clamp(range.start), clamp(range.end)};
    if (r.start.line == r.end.line)
        return line(r.start.line).mid(r.start.column, r.end.column - r.start.column);
    QString out = line(r.start.line).mid(r.start.column);
    for (int n = r.start.line + 1; n < r.end.line; ++n) {
        out += u'\n';
        out += line(n);
    }
    out += u'\n';
    out += line(r.end.line).left(r.end.column);
    return out;
}

QString ProgramEditor::selected_text() const
{
    const auto r = selection();
    return r ? text_of(*r) : QString();
}

void ProgramEditor::mirror_selection()
{
    // Only this editor's own selection is written; without one the document has none.
    std::optional<TextRange> r;
    if (anchor_ && clamp(*anchor_) != caret())
        r = ordered(clamp(*anchor_), caret());
    // The written lines are remembered so that a later caret_moved can tell whether someone else
    // reselected. Without an anchor selection, any line selection made elsewhere is cleared here.
    selection_written_first_ = r ? r->start.line : 0;
    selection_written_last_ = r ? r->end.line : 0;
    if (r)
        document_.select_lines(r->start.line, r->end.line);
    else if (document_.has_selection())
        document_.clear_selection();
}

void ProgramEditor::write_caret(TextPos caret, std::optional<TextPos> anchor)
{
    caret = clamp(caret);
    // applying_ is set before the document calls, so their caret_moved does not reset the anchor
    // just set. cursor_changed is then emitted once, at the end.
    applying_ = true;
    anchor_ = anchor;
    caret_written_ = caret;
    document_.set_caret(caret.line, caret.column);
    mirror_selection();
    applying_ = false;
    emit cursor_changed();
}

void ProgramEditor::set_caret(TextPos pos, bool extend)
{
    std::optional<TextPos> anchor;
    // When extending, an existing anchor is kept. Failing that, a line selection is extended from
    // its start; failing that, the range grows from the current caret.
    if (extend) {
        if (anchor_)
            anchor = anchor_;
        else if (const auto r = selection())
            anchor = r->start;
        else
            anchor = caret();
    }
    write_caret(pos, anchor);
}

void ProgramEditor::move(Move how, bool extend, int page_lines)
{
    TextPos p = caret();
    const auto r = selection();
    // Left or right without Shift over a selection lands on its edge, as editors do.
    if (!extend && r && (how == Move::Left || how == Move::Right)) {
        // The caret jumps to the selection's start or end and the selection is dropped, so no
        // character move is made.
        write_caret(how == Move::Left ? r->start : r->end, std::nullopt);
        return;
    }
    // A page count of zero or less still moves one line.
    const int page = std::max(1, page_lines);
    switch (how) {
    case Move::Left:
        if (p.column > 0)
            --p.column;
        else if (p.line > 1)
            p = TextPos{p.line - 1, static_cast<int>(line(p.line - 1).size())};
        break;
    case Move::Right:
        if (p.column < line(p.line).size())
            ++p.column;
        else if (p.line < line_count())
            p = TextPos{p.line + 1, 0};
        break;
    // The column is not adjusted for vertical moves; write_caret clamps it to the new line's
    // length and clamps the line to the document.
    case Move::Up: p.line -= 1; break;
    case Move::Down: p.line += 1; break;
    case Move::PageUp: p.line -= page; break;
    case Move::PageDown: p.line += page; break;
    case Move::LineStart: p.column = 0; break;
    case Move::LineEnd: p.column = static_cast<int>(line(p.line).size()); break;
    case Move::DocumentStart: p = TextPos{1, 0}; break;
    case Move::DocumentEnd: p = TextPos{line_count(), static_cast<int>(line(line_count()).size())}; break;
    }
    set_caret(p, extend);
}

void ProgramEditor::select(const TextRange& range)
{
    // The anchor goes at the range start and the caret at its end, so a range given end-first
    // leaves the caret at the earlier point.
    write_caret(range.end, clamp(range.start));
}

void ProgramEditor::select_all()
{
    select(TextRange{TextPos{1, 0}, TextPos{line_count(), static_cast<int>(line(line_count()).size())}});
}

void ProgramEditor::select_word_at(TextPos pos)
{
    pos = clamp(pos);
    const auto [start, end] = word_at(line(pos.line), pos.column);
    // With no word at the position, the caret is only placed there and any selection is dropped.
    if (start == end) {
        write_caret(pos, std::nullopt);
        return;
    }
    select(TextRange{TextPos{pos.line, start}, TextPos{pos.line, end}});
}

void ProgramEditor::clear_selection()
{
    write_caret(caret(), std::nullopt);
}

void ProgramEditor::apply(int first_line, int old_count, const QStringList& lines)
{
    applying_ = true;
    // A one-line change goes through set_line, which signals just that line and leaves the caret
    // and selection alone. Anything else goes through replace_lines.
    if (old_count == 1 && lines.size() == 1)
        document_.set_line(first_line, lines.front());
    else
        document_.replace_lines(first_line, old_count, lines);
    applying_ = false;
}

void ProgramEditor::replace(const TextRange& range, const QString& text, EditRecord::Kind kind)
{
    const TextRange r{clamp(range.start), clamp(range.end)};
    // An empty document is one empty line to the editor; it has no line to replace yet.
    const int old_count = document_.line_count() == 0 ? 0 : r.end.line - r.start.line + 1;

    // This size estimate sums the UTF-8 length plus one for each replaced line, adds the new
    // text's length, and passes the total to EditHistory::fits to decide whether the edit is
    // recorded.
    qsizetype old_chars = 0;
    for (int n = r.start.line; n < r.start.line + old_count; ++n)
        old_chars += static_cast<qsizetype>(document_.line_utf8(n).size()) + 1;
    const bool keep = EditHistory::fits(old_chars + text.size());

    EditRecord record;
    record.kind = kind;
    record.first_line = r.start.line;
    record.caret_before = caret();
    record.anchor_before = anchor_;
    if (keep)
        for (int n = r.start.line; n < r.start.line + old_count; ++n)
            record.old_lines.append(document_.line_text(n));

    QStringList parts = split_lines(text);
    // Taken before apply changes the lines. The prefix and suffix are the untouched text on either
    // side of the range.
    const QString prefix = line(r.start.line).left(r.start.column);
    const QString suffix = line(r.end.line).mid(r.end.column);
    // Measured before the suffix is appended. Typing "Y5\nZ" at column 4 of "G01 X10" gives the
    // parts "G01 Y5" and "ZX10" with the caret at (2, 1); typing "A" at column 4 puts it at (1,
    // 5).
    const int last_column = static_cast<int>(parts.back().size()) + (parts.size() == 1 ? r.start.column : 0);
    parts.front().prepend(prefix);
    parts.back().append(suffix);
    const TextPos caret_after{r.start.line + static_cast<int>(parts.size()) - 1, last_column};
    record.caret_after = caret_after;

    apply(r.start.line, old_count, parts);
    if (keep) {
        record.new_lines = std::move(parts);
        history_.push(std::move(record));
    } else {
        // An unrecorded change would leave earlier records out of line with the text, so the whole
        // history goes.
        history_.drop_all();
    }
    write_caret(caret_after, std::nullopt);
}

bool ProgramEditor::type_text(const QString& text)
{
    // Typed text is upper-cased; insert_text keeps the case it is given.
    return insert_text(text.toUpper());
}

bool ProgramEditor::insert_text(const QString& text)
{
    if (!editable())
        return false;
    const auto r = selection();
    const bool plain = !r && !text.contains(u'\n') && !text.contains(u'\r');
    // An edit counts as Typing only with no selection and no line break; anything else is Other.
    replace(r ? *r : TextRange{caret(), caret()}, text, plain ? EditRecord::Kind::Typing : EditRecord::Kind::Other);
    return true;
}

bool ProgramEditor::new_line()
{
    return insert_text(QStringLiteral("\n"));
}

bool ProgramEditor::backspace()
{
    if (!editable())
        return false;
    if (const auto r = selection()) {
        replace(*r, QString(), EditRecord::Kind::Other);
        return true;
    }
    const TextPos end = caret();
    TextPos start = end;
    if (start.column > 0)
        --start.column;
    else if (start.line > 1)
        start = TextPos{start.line - 1, static_cast<int>(line(start.line - 1).size())};
    else
        return true; // the start of the text: nothing before it
    replace(TextRange{start, end}, QString(),
            start.line == end.line ? EditRecord::Kind::Deleting : EditRecord::Kind::Other);
    return true;
}

bool ProgramEditor::delete_forward()
{
    if (!editable())
        return false;
    if (const auto r = selection()) {
        replace(*r, QString(), EditRecord::Kind::Other);
        return true;
    }
    const TextPos start = caret();
    TextPos end = start;
    // At the end of a line the next line is joined onto it; at the end of the text nothing is
    // deleted.
    if (end.column < line(end.line).size())
        ++end.column;
    else if (end.line < line_count())
        end = TextPos{end.line + 1, 0};
    else
        return true;
    replace(TextRange{start, end}, QString(), EditRecord::Kind::Other);
    return true;
}

std::optional<QString> ProgramEditor::cut()
{
    // Returns nullopt when the document is read-only or nothing is selected, so the caller copies
    // nothing.
    const auto r = selection();
    if (!editable() || !r)
        return std::nullopt;
    const QString text = text_of(*r);
    replace(*r, QString(), EditRecord::Kind::Other);
    return text;
}

void ProgramEditor::restore(const EditRecord& record, bool undoing)
{
    // The number of lines to replace is the number of lines that stand now. If one line became
    // two, undo replaces those two with the one.
    const QStringList& from = undoing ? record.new_lines : record.old_lines;
    const QStringList& to = undoing ? record.old_lines : record.new_lines;
    apply(record.first_line, static_cast<int>(from.size()), to);
    // Undo restores the caret and the anchor from before the edit; redo leaves no selection.
    if (undoing)
        write_caret(record.caret_before, record.anchor_before);
    else
        write_caret(record.caret_after, std::nullopt);
}

bool ProgramEditor::undo()
{
    if (!editable())
        return false;
    const auto record = history_.take_undo();
    if (!record)
        return false;
    restore(*record, true);
    return true;
}

bool ProgramEditor::redo()
{
    if (!editable())
        return false;
    const auto record = history_.take_redo();
    if (!record)
        return false;
    restore(*record, false);
    return true;
}

bool ProgramEditor::find(const QString& needle, bool forward)
{
    const auto r = selection();
    // Searching forward starts from the selection end and backward from its start, so a repeated
    // find moves past the current hit.
    const TextPos from = forward ? (r ? r->end : caret()) : (r ? r->start : caret());
    const auto hit = find_in_document(document_, needle, from, forward);
    if (!hit)
        return false;
    select(*hit);
    return true;
}

void ProgramEditor::go_to_line(int n)
{
    // The line is clamped to 1..line_count and the caret goes to column 0 with no selection.
    write_caret(TextPos{std::clamp(n, 1, line_count()), 0}, std::nullopt);
}
