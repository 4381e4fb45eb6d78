/*
 * Tests ProgramDocument, the line-based store of a program's text. The tests cover loading bytes
 * in several encodings and line breaks, saving with CR LF in the detected encoding, and editing by
 * 1-based line number. They also check that the caret and selection stay on their text through
 * inserts and deletes, and that the caret, selection and read-only signals fire. Line numbers run
 * from 1 to line_count(), and the helpers here read lines back through line_text.
 */
#include "base/program_document.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Reads every line in order, 1 through line_count(); an empty document gives an empty list.
QStringList lines_of(const ProgramDocument& doc)
{
    QStringList out;
    for (int n = 1; n <= doc.line_count(); ++n)
        out << doc.line_text(n);
    return out;
}

struct LoadCase {
    const char* what;
    std::string bytes;
    QStringList lines;
};

TEST(ProgramDocumentLoad, EncodingsAndLineBreaks)
{
    // A final line break adds no empty line, a lone CR is a break, and a byte-order mark is not
    // kept in the text. The UTF-16 rows build std::string with an explicit length because their
    // bytes hold zeros that would end a plain literal, and the LE literal is split after \xFE so
    // the A after it is not read into that hex escape.
    const LoadCase cases[] = {
        {"empty file", "", {}},
        {"CR LF", "%\r\nO1\r\nM30\r\n", {"%", "O1", "M30"}},
        {"LF and no final break", "A\nB", {"A", "B"}},
        {"lone CR", "A\rB\r", {"A", "B"}},
        {"empty lines kept", "A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"8-bit code page", "(\x80 \xE9)\r\n", {QString::fromUtf8("(\xE2\x82\xAC \xC3\xA9)")}},
        {"UTF-8 with mark", "\xEF\xBB\xBF(\xE2\x82\xAC)\r\nX", {QString::fromUtf8("(\xE2\x82\xAC)"), "X"}},
        {"UTF-16 LE with mark", std::string("\xFF\xFE" "A\0\r\0\n\0B\0", 10), {"A", "B"}},
        {"UTF-16 BE with mark", std::string("\xFE\xFF\0A\0\n\0B", 8), {"A", "B"}},
    };
    for (const LoadCase& c : cases) {
        ProgramDocument doc;
        doc.load_bytes(c.bytes);
        EXPECT_EQ(lines_of(doc), c.lines) << c.what;
    }
}

TEST(ProgramDocumentSave, CrLfAfterEveryLineInTheCodePage)
{
    ProgramDocument doc;
    // The breaks loaded here are LF only, yet saving writes CR LF after each line, the last
    // included.
    doc.load_bytes("(\x80)\nX\n");
    EXPECT_EQ(doc.encoding(), TextEncoding::CodePage);
    doc.append_line(QString::fromUtf8("\xC3\xA9")); // é has a byte of its own
    EXPECT_EQ(doc.save_bytes(), QByteArray("(\x80)\r\nX\r\n\xE9\r\n"));
    // line_bytes gives one line's encoded bytes without its break.
    EXPECT_EQ(doc.line_bytes(1), QByteArray("(\x80)"));
}

// Encoding round trips and the refusal are in tests/reliability/save_encoding_test.cpp.

TEST(ProgramDocumentEdit, LinesChangeWhereAsked)
{
    // Trace: A,B,C; set_line(2) gives A,b,C; insert_line(1) gives start,A,b,C; insert_line(5), one
    // past the end, appends end; delete_line(3) drops b; append_line_bytes adds a line from raw
    // bytes.
    ProgramDocument doc;
    doc.set_text("A\r\nB\r\nC");
    doc.set_line(2, "b");
    doc.insert_line(1, "start");
    doc.insert_line(5, "end");
    doc.delete_line(3);
    doc.append_line_bytes("\xE9");
    EXPECT_EQ(lines_of(doc), (QStringList{"start", "A", "C", "end", QString::fromUtf8("\xC3\xA9")}));
}

TEST(ProgramDocumentEdit, LineNumbersOutsideTheTextAreListIndexErrors)
{
    // Valid line numbers run from 1 to line_count(), and insert_line also takes line_count()+1;
    // anything else throws std::out_of_range and leaves the lines untouched.
    ProgramDocument doc;
    EXPECT_THROW(doc.line_text(1), std::out_of_range);
    doc.append_line("A");
    EXPECT_THROW(doc.line_text(0), std::out_of_range);
    EXPECT_THROW(doc.line_text(2), std::out_of_range);
    EXPECT_THROW(doc.set_line(2, "x"), std::out_of_range);
    EXPECT_THROW(doc.insert_line(3, "x"), std::out_of_range);
    EXPECT_THROW(doc.delete_line(2), std::out_of_range);
    EXPECT_EQ(lines_of(doc), QStringList{"A"});
}

// Inserting and deleting lines keeps the caret and the selection on the text they
// were on. The document holds A to F, with B to D selected and the caret in C.
struct KeepPlaceCase {
    const char* edit;
    // The edit applied to the A to F document that the loop sets up.
    std::function<void(ProgramDocument&)> apply;
    // The lines the selection must cover afterwards, read through selected_lines.
    QStringList selected;
    QString caret_text;
    // The caret column after the edit: 1 in every row except the one that deletes the caret's own
    // line.
    int caret_column;
};

// The texts of the selected lines, start to end inclusive, or an empty list when nothing is
// selected.
QStringList selected_lines(const ProgramDocument& doc)
{
    QStringList out;
    if (doc.has_selection())
        for (int n = doc.selection_start_line(); n <= doc.selection_end_line(); ++n)
            out << doc.line_text(n);
    return out;
}

TEST(ProgramDocumentEdit, InsertsAndDeletesKeepTheCaretAndSelectionOnTheirText)
{
    // Inserting at the selection's first line puts the new line before it, outside the selection,
    // and inserting right after its last line also stays outside; only an insert strictly inside
    // grows it. Deleting the caret's line moves the caret to the line that takes its place, at
    // column 0.
    const KeepPlaceCase cases[] = {
        {"insert before the selection", [](ProgramDocument& d) { d.insert_line(1, "x"); }, {"B", "C", "D"}, "C", 1},
        {"insert at the selection's first line", [](ProgramDocument& d) { d.insert_line(2, "x"); }, {"B", "C", "D"}, "C", 1},
        {"insert inside the selection", [](ProgramDocument& d) { d.insert_line(3, "x"); }, {"B", "x", "C", "D"}, "C", 1},
        {"insert right after the selection", [](ProgramDocument& d) { d.insert_line(5, "x"); }, {"B", "C", "D"}, "C", 1},
        {"append", [](ProgramDocument& d) { d.insert_line(7, "x"); }, {"B", "C", "D"}, "C", 1},
        {"delete before the selection", [](ProgramDocument& d) { d.delete_line(1); }, {"B", "C", "D"}, "C", 1},
        {"delete the selection's first line", [](ProgramDocument& d) { d.delete_line(2); }, {"C", "D"}, "C", 1},
        {"delete the caret's line", [](ProgramDocument& d) { d.delete_line(3); }, {"B", "D"}, "D", 0},
        {"delete the selection's last line", [](ProgramDocument& d) { d.delete_line(4); }, {"B", "C"}, "C", 1},
        {"delete after the selection", [](ProgramDocument& d) { d.delete_line(5); }, {"B", "C", "D"}, "C", 1},
    };
    for (const KeepPlaceCase& c : cases) {
        ProgramDocument doc;
        doc.set_text("A\nB\nC\nD\nE\nF");
        // B to D are selected and the caret is at column 1 of C.
        doc.select_lines(2, 4);
        doc.set_caret(3, 1);
        c.apply(doc);
        EXPECT_EQ(selected_lines(doc), c.selected) << c.edit;
        EXPECT_EQ(doc.line_text(doc.caret_line()), c.caret_text) << c.edit;
        EXPECT_EQ(doc.caret_column(), c.caret_column) << c.edit;
    }
}

TEST(ProgramDocumentEdit, DeletingEverySelectedLineLeavesNoSelection)
{
    ProgramDocument doc;
    doc.set_text("A\nB\nC");
    doc.select_lines(3, 3);
    doc.set_caret(3, 1);
    // The only selected line goes, so the selection goes with it.
    doc.delete_line(3);
    EXPECT_FALSE(doc.has_selection());
    // The caret's line was the last: it goes to the new last line.
    EXPECT_EQ(doc.caret_line(), 2);
    EXPECT_EQ(doc.caret_column(), 0);
}

TEST(ProgramDocumentEdit, ManyRewritesKeepEveryLine)
{
    // Rewriting lines leaves dead text behind; the arena is rebuilt without losing any.
    ProgramDocument doc;
    // Lines of 600 characters are replaced by short ones three times over; ASSERT_EQ stops at the
    // first lost line instead of logging thousands.
    for (int i = 0; i < 2000; ++i)
        doc.append_line(QString(600, QChar(u'a' + i % 26)));
    for (int round = 0; round < 3; ++round)
        for (int n = 1; n <= doc.line_count(); ++n)
            doc.set_line(n, QStringLiteral("N%1 R%2").arg(n).arg(round));
    for (int n = 1; n <= doc.line_count(); ++n)
        ASSERT_EQ(doc.line_text(n), QStringLiteral("N%1 R2").arg(n));
}

TEST(ProgramDocumentState, CaretSelectionAndReadOnly)
{
    ProgramDocument doc;
    doc.set_text("A\nB\nC\nD");
    int caret_signals = 0;
    QObject::connect(&doc, &ProgramDocument::caret_moved, [&] { ++caret_signals; });
    doc.set_caret(3, 2);
    EXPECT_EQ(doc.caret_line(), 3);
    EXPECT_EQ(doc.caret_column(), 2);
    // The start and end are given backwards and come out ordered, 2 to 4.
    doc.select_lines(4, 2);
    EXPECT_EQ(doc.selection_start_line(), 2);
    EXPECT_EQ(doc.selection_end_line(), 4);
    doc.select_all();
    EXPECT_EQ(doc.selection_end_line(), 4);
    doc.clear_selection();
    EXPECT_FALSE(doc.has_selection());
    // The count only has to reach 4 across the four caret and selection calls above.
    EXPECT_GE(caret_signals, 4);

    int lock_signals = 0;
    QObject::connect(&doc, &ProgramDocument::read_only_changed, [&] { ++lock_signals; });
    doc.set_read_only(true);
    // Setting the same value again emits no second read_only_changed.
    doc.set_read_only(true);
    EXPECT_TRUE(doc.read_only());
    EXPECT_EQ(lock_signals, 1);

    doc.clear();
    EXPECT_EQ(doc.line_count(), 0);
    EXPECT_EQ(doc.caret_line(), 1);
    EXPECT_FALSE(doc.has_selection());
}

} // namespace
