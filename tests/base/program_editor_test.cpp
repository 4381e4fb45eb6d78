/*
 * Tests ProgramEditor, the character-level editing layer over a ProgramDocument, along with
 * word_at, find_in_document and DocumentOffsets. The editor works in TextPos places of line and
 * column and passes its edits, caret and selection on to the document. Many tests therefore check
 * both the editor's view and what the document then shows to scripts and engines. The undo history
 * lives in the editor and ends when the document is changed from outside it.
 */
#include "base/document_offsets.h"
#include "base/program_document.h"
#include "base/program_editor.h"
#include "base/program_search.h"
#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace {

// A document with its editor; the text is given with "\n" between lines.
struct Editing {
    // An empty text skips set_text, so the document starts with no lines at all.
    explicit Editing(const char* text)
    {
        if (*text)
            doc.set_text(str(text));
    }
    // The document joins lines with CR LF; turning that into LF lets the cases be written with \n.
    QString text() const { return doc.text().replace(str("\r\n"), str("\n")); }

    ProgramDocument doc;
    // doc is declared first, so it exists before editor takes it by reference.
    ProgramEditor editor{doc};
};

TEST(ProgramEditorTyping, LettersBecomeUpperCaseAtTheRealColumn)
{
    Editing e("N10 G00\nN20");
    // Column 3 is just after N10, and the five typed characters leave the caret at column 8.
    e.editor.set_caret({1, 3});
    e.editor.type_text(str(" x1.5"));
    EXPECT_EQ(e.text(), str("N10 X1.5 G00\nN20"));
    EXPECT_EQ(e.editor.caret(), (TextPos{1, 8}));
    EXPECT_EQ(e.doc.caret_column(), 8); // the document carries the real column for the engines

    // new_line splits the line at the caret, carrying the blank before G00 onto the new line.
    e.editor.new_line();
    EXPECT_EQ(e.text(), str("N10 X1.5\n G00\nN20"));
    EXPECT_EQ(e.editor.caret(), (TextPos{2, 0}));

    // Pasted text keeps its letters as they are.
    e.editor.insert_text(str("(note)\n"));
    EXPECT_EQ(e.text(), str("N10 X1.5\n(note)\n G00\nN20"));
}

TEST(ProgramEditorTyping, AnEmptyProgramIsOneLineToTypeInto)
{
    // The editor shows one empty line while the document holds none, and undoing the first
    // keystroke takes the document back to zero lines.
    Editing e("");
    EXPECT_EQ(e.editor.line_count(), 1);
    e.editor.type_text(str("%"));
    EXPECT_EQ(e.doc.line_count(), 1);
    EXPECT_EQ(e.text(), str("%"));
    EXPECT_TRUE(e.editor.undo());
    EXPECT_EQ(e.doc.line_count(), 0);
}

TEST(ProgramEditorTyping, DeletingJoinsLinesAndStopsAtTheEnds)
{
    // Each row starts from AB and CD: the key joins lines across a break, and at either end of the
    // text it changes nothing.
    struct Case {
        const char* what;
        TextPos caret;
        bool backwards;
        const char* after;
        TextPos caret_after;
    } const cases[] = {
        {"backspace in a line", {1, 2}, true, "A\nCD", {1, 1}},
        {"backspace at a line start joins", {2, 0}, true, "ABCD", {1, 2}},
        {"backspace at the start of the text", {1, 0}, true, "AB\nCD", {1, 0}},
        {"delete in a line", {1, 0}, false, "B\nCD", {1, 0}},
        {"delete at a line end joins", {1, 2}, false, "ABCD", {1, 2}},
        {"delete at the end of the text", {2, 2}, false, "AB\nCD", {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editing e("AB\nCD");
        e.editor.set_caret(c.caret);
        c.backwards ? e.editor.backspace() : e.editor.delete_forward();
        EXPECT_EQ(e.text(), str(c.after));
        EXPECT_EQ(e.editor.caret(), c.caret_after);
    }
}

TEST(ProgramEditorTyping, NothingEditsWhileReadOnly)
{
    Editing e("AB");
    // The selection is left in place so copying can be checked after the refused edits.
    e.editor.select_all();
    e.doc.set_read_only(true);
    // While the document is read-only each edit reports false and cut gives no text.
    EXPECT_FALSE(e.editor.type_text(str("X")));
    EXPECT_FALSE(e.editor.backspace());
    EXPECT_FALSE(e.editor.cut().has_value());
    EXPECT_EQ(e.text(), str("AB"));
    EXPECT_EQ(e.editor.selected_text(), str("AB")); // copying still works
}

TEST(ProgramEditorMoves, CaretWalksCharactersLinesAndPages)
{
    using Move = ProgramEditor::Move;
    struct Case {
        const char* what;
        TextPos from;
        Move how;
        TextPos to;
    } const cases[] = {
        {"left wraps to the line above", {2, 0}, Move::Left, {1, 4}},
        {"right wraps to the line below", {1, 4}, Move::Right, {2, 0}},
        {"left stops at the start", {1, 0}, Move::Left, {1, 0}},
        {"right stops at the end", {4, 3}, Move::Right, {4, 3}},
        {"down keeps the column within the line", {1, 4}, Move::Down, {2, 1}},
        {"up from the first line stays", {1, 2}, Move::Up, {1, 2}},
        {"home", {3, 2}, Move::LineStart, {3, 0}},
        {"end", {3, 0}, Move::LineEnd, {3, 5}},
        {"page down by the page", {1, 0}, Move::PageDown, {3, 0}},
        {"page down stops on the last line", {3, 0}, Move::PageDown, {4, 0}},
        {"page up", {4, 1}, Move::PageUp, {2, 1}},
        {"ctrl+home", {3, 3}, Move::DocumentStart, {1, 0}},
        {"ctrl+end", {1, 0}, Move::DocumentEnd, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editing e("N100\nX\nG0001\nM30");
        e.editor.set_caret(c.from);
        e.editor.move(c.how, false, 2);
        EXPECT_EQ(e.editor.caret(), c.to);
    }
}

TEST(ProgramEditorSelection, CharactersAcrossLinesAndWhatScriptsSee)
{
    Editing e("N10 G00\nN20 X1\nN30");
    // From {1,4}, Shift+Down reaches {2,4} and Shift+Right {2,5}, so the selection covers G00, the
    // break and N20 X.
    e.editor.set_caret({1, 4});
    e.editor.move(ProgramEditor::Move::Down, true);
    e.editor.move(ProgramEditor::Move::Right, true);
    ASSERT_TRUE(e.editor.selection());
    EXPECT_EQ(*e.editor.selection(), (TextRange{{1, 4}, {2, 5}}));
    EXPECT_EQ(e.editor.selected_text(), str("G00\nN20 X"));
    // The scripts read the lines a selection covers.
    EXPECT_EQ(e.doc.selection_start_line(), 1);
    EXPECT_EQ(e.doc.selection_end_line(), 2);

    // Left without Shift lands on the selection's start and ends it.
    e.editor.move(ProgramEditor::Move::Left);
    EXPECT_FALSE(e.editor.selection());
    EXPECT_EQ(e.editor.caret(), (TextPos{1, 4}));
    EXPECT_FALSE(e.doc.has_selection());

    // Typing replaces a selection.
    e.editor.select({{2, 4}, {2, 6}});
    // {2,4} to {2,6} is X1, which the upper-cased y2 replaces.
    e.editor.type_text(str("y2"));
    EXPECT_EQ(e.text(), str("N10 G00\nN20 Y2\nN30"));

    // A selection made by a script shows as whole lines.
    e.doc.select_lines(2, 3);
    EXPECT_EQ(*e.editor.selection(), (TextRange{{2, 0}, {3, 3}}));
    // An engine moving the caret ends a character selection.
    e.editor.select({{1, 0}, {1, 3}});
    e.doc.set_caret(3, 0);
    // Only the old range has to be gone, whether the selection ends or changes.
    EXPECT_NE(e.editor.selection(), (std::optional<TextRange>{TextRange{{1, 0}, {1, 3}}}));
}

TEST(ProgramEditorSelection, WordUnderADoubleTap)
{
    // Words run through digits, a point, a minus sign or a leading #, end at a blank or a
    // parenthesis, and a new word starts at a letter that follows a number, so G01X10.5Y-3 splits
    // into G01, X10.5 and Y-3. A column on a blank between words gives an empty word, while a
    // column at the line's end takes the word before it.
    struct Case {
        const char* line;
        int column;
        const char* word;
    } const cases[] = {
        {"G01X10.5Y-3", 4, "X10.5"},  {"G01X10.5Y-3", 0, "G01"},     {"G01X10.5Y-3", 10, "Y-3"},
        {"N10 G90 G54", 5, "G90"},    {"(COMMENT TEXT)", 3, "COMMENT"}, {"#100=5", 2, "#100"},
        {"N10 G90", 3, ""},           {"N10", 3, "N10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = str(c.line);
        // word_at returns start and end columns with the end exclusive, so mid takes end minus
        // start characters.
        const auto [start, end] = word_at(line, c.column);
        EXPECT_EQ(line.mid(start, end - start), str(c.word)) << c.column;
    }
}

TEST(ProgramEditorClipboard, CutTakesTheSelectionAndUndoBringsItBack)
{
    Editing e("N10 G00\nN20 X1\nN30");
    e.editor.select({{1, 4}, {3, 0}});
    const auto taken = e.editor.cut();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, str("G00\nN20 X1\n"));
    EXPECT_EQ(e.text(), str("N10 N30"));
    EXPECT_EQ(e.editor.caret(), (TextPos{1, 4}));

    // Undo brings back both the text and the selection; redo cuts again and leaves nothing
    // selected, so the last cut returns no value.
    EXPECT_TRUE(e.editor.undo());
    EXPECT_EQ(e.text(), str("N10 G00\nN20 X1\nN30"));
    EXPECT_EQ(*e.editor.selection(), (TextRange{{1, 4}, {3, 0}})); // the selection is back too
    EXPECT_TRUE(e.editor.redo());
    EXPECT_EQ(e.text(), str("N10 N30"));
    EXPECT_FALSE(e.editor.cut()) << "nothing selected, nothing cut";
}

TEST(ProgramEditorUndo, TypingUndoesAWordAtATime)
{
    Editing e("");
    // Six one-character keystrokes; the undo steps split after the blank, so the first undo leaves
    // G01 with its blank.
    for (const char* key : {"G", "0", "1", " ", "X", "5"})
        e.editor.type_text(str(key));
    EXPECT_EQ(e.text(), str("G01 X5"));
    EXPECT_TRUE(e.editor.undo());
    EXPECT_EQ(e.text(), str("G01 "));
    EXPECT_TRUE(e.editor.undo());
    EXPECT_EQ(e.text(), str(""));
    EXPECT_FALSE(e.editor.can_undo());
    EXPECT_TRUE(e.editor.redo());
    EXPECT_TRUE(e.editor.redo());
    EXPECT_EQ(e.text(), str("G01 X5"));
    // Redo also puts the caret back at the end of what it restored.
    EXPECT_EQ(e.editor.caret(), (TextPos{1, 6}));

    // Backspaces in a row go back as one step; a new edit ends the redo.
    e.editor.backspace();
    e.editor.backspace();
    EXPECT_EQ(e.text(), str("G01 "));
    e.editor.undo();
    EXPECT_EQ(e.text(), str("G01 X5"));
    // Any new edit after an undo throws away the redo step.
    e.editor.type_text(str("Y"));
    EXPECT_FALSE(e.editor.can_redo());
}

TEST(ProgramEditorUndo, ChangesFromElsewhereEndTheHistory)
{
    Editing e("N10");
    e.editor.set_caret({1, 3});
    e.editor.type_text(str("X"));
    ASSERT_TRUE(e.editor.can_undo());
    e.doc.append_line(str("N20")); // a receive, a script, a load
    // A change made straight on the document, not through the editor, drops the editor's whole
    // history; undo then reports false and leaves the text as it is.
    EXPECT_FALSE(e.editor.can_undo());
    EXPECT_FALSE(e.editor.undo());
    EXPECT_EQ(e.text(), str("N10X\nN20"));
}

TEST(ProgramEditorFind, NextAndPreviousGoRoundTheProgram)
{
    // Search ignores case and starts after the current selection; t15 holds T1 but not T5.
    Editing e("N10 T5 M06\nN20 t15\nN30 T5");
    e.editor.set_caret({1, 0});
    ASSERT_TRUE(e.editor.find(str("T5"), true));
    EXPECT_EQ(*e.editor.selection(), (TextRange{{1, 4}, {1, 6}}));
    ASSERT_TRUE(e.editor.find(str("t5"), true));
    EXPECT_EQ(*e.editor.selection(), (TextRange{{3, 4}, {3, 6}}));
    ASSERT_TRUE(e.editor.find(str("T5"), true)); // round the end
    EXPECT_EQ(*e.editor.selection(), (TextRange{{1, 4}, {1, 6}}));
    ASSERT_TRUE(e.editor.find(str("T5"), false)); // round the start, backwards
    EXPECT_EQ(*e.editor.selection(), (TextRange{{3, 4}, {3, 6}}));
    ASSERT_TRUE(e.editor.find(str("T1"), false));
    EXPECT_EQ(*e.editor.selection(), (TextRange{{2, 4}, {2, 6}}));
    EXPECT_FALSE(e.editor.find(str("N1200"), true));
    EXPECT_EQ(*e.editor.selection(), (TextRange{{2, 4}, {2, 6}})) << "a failed search moves nothing";

    // A line past the end goes to the last line at column 0 and ends the selection.
    e.editor.go_to_line(99);
    EXPECT_EQ(e.editor.caret(), (TextPos{3, 0}));
    EXPECT_FALSE(e.editor.selection());
}

TEST(ProgramEditorFind, ColumnsCountCharactersNotBytes)
{
    ProgramDocument doc;
    // The text before T5 holds multi-byte characters, and counting each as one column puts T at
    // column 5.
    doc.set_text(QString::fromUtf8("(\xC3\xA9\xE2\x82\xAC) T5"));
    const auto hit = find_in_document(doc, str("t5"), {1, 0}, true);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (TextRange{{1, 5}, {1, 7}}));
}

TEST(DocumentOffsets, OffsetsAndPlacesAgreeAndFollowEdits)
{
    ProgramDocument doc;
    doc.set_text(QString::fromUtf8("AB\n\xE2\x82\xAC\xF0\x9F\x98\x80\nC"));
    // The offsets object is built once and reused after the edit below, so it follows the
    // document's changes.
    DocumentOffsets offsets(doc);
    // "AB\n" 3, the euro sign 1 and the emoji 2 units, "\n" 1, "C" 1.
    EXPECT_EQ(offsets.total(), 8);
    struct Case {
        qint64 offset;
        TextPos pos;
    } const cases[] = {{0, {1, 0}}, {2, {1, 2}}, {3, {2, 0}}, {6, {2, 3}}, {7, {3, 0}}, {8, {3, 1}}};
    for (const Case& c : cases) {
        // Each case is checked both ways, offset to place and place to offset.
        EXPECT_EQ(offsets.position_of(c.offset), c.pos) << c.offset;
        EXPECT_EQ(offsets.offset_of(c.pos), c.offset) << c.offset;
    }
    doc.set_line(1, str("ABCD"));
    EXPECT_EQ(offsets.total(), 10);
    EXPECT_EQ(offsets.offset_of({3, 0}), 9);
}

} // namespace
