/*
 * Tests the editor forms of the NC word functions, which apply a per-line text change to the
 * selected lines of a ProgramDocument, or to the caret line when nothing is selected. The fixture
 * loads a program from a list of lines and reads it back line by line, so results compare as
 * QStringLists. The tests check that each editor form equals its _S string form line by line, that
 * the selection and caret survive an edit, and that a conversion error stops partway, leaving
 * earlier lines changed. An empty document gives std::out_of_range, and a last test drives
 * apply_to_selected_lines with a param_rec.
 */
#include "base/program_document.h"
#include "script/nc_word_editor.h"
#include "script/nc_word_strings.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nc_words;
using namespace Qt::Literals::StringLiterals;

namespace {

class NcWordEditor : public ::testing::Test {
protected:
    // The lines are joined with a single line feed; the tests rely on set_text splitting them back
    // so that line_count equals the list size.
    void load(const QStringList& lines) { doc.set_text(lines.join(u'\n')); }
    QStringList lines() const
    {
        QStringList out;
        // Document lines are numbered from 1 to line_count inclusive.
        for (int n = 1; n <= doc.line_count(); ++n)
            out << doc.line_text(n);
        return out;
    }

    ProgramDocument doc;
};

TEST_F(NcWordEditor, ChangesEverySelectedLineAndKeepsTheSelection)
{
    load({u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s});
    // The bounds are 1-based and inclusive: 3 to 5 covers C, D and E, and A, B and F must stay
    // untouched.
    doc.select_lines(3, 5);
    Front(doc, u"N"_s);
    EXPECT_EQ(lines(), (QStringList{u"A"_s, u"B"_s, u"NC"_s, u"ND"_s, u"NE"_s, u"F"_s}));
    EXPECT_TRUE(doc.has_selection());
    EXPECT_EQ(doc.selection_start_line(), 3);
    EXPECT_EQ(doc.selection_end_line(), 5);
}

TEST_F(NcWordEditor, WithoutSelectionOnlyTheCaretLineChanges)
{
    load({u"G01 X1"_s, u"G01 X2"_s, u"G01 X3"_s});
    doc.set_caret(2, 3);
    Offset(doc, u"X"_s, 0.5);
    EXPECT_EQ(lines(), (QStringList{u"G01 X1"_s, u"G01 X2.5"_s, u"G01 X3"_s}));
    EXPECT_FALSE(doc.has_selection());
    EXPECT_EQ(doc.caret_line(), 2);
}

// Each editor form runs its string form over the selected lines.
TEST_F(NcWordEditor, EveryFormMatchesItsStringForm)
{
    // The program mixes glued words, a comment holding a space, a comment in mid-line and values
    // with a bare trailing point, so every form meets the text its string form treats specially.
    const QStringList program = {u"N10G01X1.5Y2.0(A B)"_s, u"G01 (CUT) X1 Y-2"_s, u"G02 X2. Y0. I0.5 J0."_s};
    struct Case {
        const char* name;
        std::function<void()> editor;
        std::function<QString(const QString&)> string_form;
    };
    // Each row pairs an editor call with a lambda that calls the matching string form with the
    // same arguments. The editor lambdas capture doc by reference, so they act on whatever the
    // loop last loaded. ReplaceValue's editor form also returns text, which is expected to be
    // empty here.
    const Case cases[] = {
        {"StripComment", [&] { StripComment(doc); }, [](const QString& l) { return StripComment_S(l); }},
        {"StripSpaces", [&] { StripSpaces(doc); }, [](const QString& l) { return StripSpaces_S(l); }},
        {"AddSpaces", [&] { AddSpaces(doc); }, [](const QString& l) { return AddSpaces_S(l); }},
        {"Front", [&] { Front(doc, u"/"_s); }, [](const QString& l) { return Front_S(u"/"_s, l); }},
        {"Rear", [&] { Rear(doc, u" M8"_s); }, [](const QString& l) { return Rear_S(u" M8"_s, l); }},
        {"Remove", [&] { Remove(doc, u"Y"_s); }, [](const QString& l) { return Remove_S(u"Y"_s, l); }},
        {"ReplaceValue", [&] { EXPECT_EQ(ReplaceValue(doc, u"X"_s, 7), QString()); },
         [](const QString& l) { return ReplaceValue_S(u"X"_s, 7, l); }},
        {"Offset", [&] { Offset(doc, u"Y"_s, 1); }, [](const QString& l) { return Offset_S(u"Y"_s, 1, l); }},
        {"Scale", [&] { Scale(doc, u"X"_s, 2); }, [](const QString& l) { return Scale_S(u"X"_s, 2, l); }},
        {"ChangeV", [&] { ChangeV(doc, u"X"_s, 0, 3, 301); },
         [](const QString& l) { return ChangeV_S(u"X"_s, 0, 3, 301, l); }},
        {"Rotate", [&] { Rotate(doc, 90); }, [](const QString& l) { return Rotate_S(90, l); }},
    };
    for (const Case& c : cases) {
        // The program is reloaded before each row so that one row's edit never feeds into the
        // next.
        load(program);
        doc.select_all();
        c.editor();
        QStringList expected;
        for (const QString& l : program)
            expected << c.string_form(l);
        EXPECT_EQ(lines(), expected) << c.name;
    }
}

TEST_F(NcWordEditor, ReadingFormsReadTheCaretLine)
{
    load({u"G01 X1 (FIRST)"_s, u"G01 x2 Y3 (SECOND)"_s});
    // The reading forms read only the caret line. The address argument is matched as upper case
    // against the line as written, so "y" finds Y3 but "X" does not find the lower-case x2.
    doc.set_caret(2);
    EXPECT_EQ(GetValue(doc, u"y"_s), 3.0);
    EXPECT_EQ(GetValue(doc, u"X"_s), not_found_value);
    EXPECT_TRUE(HasAddress(doc, u"y"_s));
    EXPECT_FALSE(HasAddress(doc, u"Z"_s));
    EXPECT_EQ(GetComment(doc), u"(SECOND)"_s);
}

TEST_F(NcWordEditor, ConversionErrorStopsAtItsLine)
{
    load({u"G01 X1"_s, u"G01 X2"_s, u"G01 XY"_s, u"G01 X4"_s});
    doc.select_lines(1, 4);
    try {
        Offset(doc, u"X"_s, 1);
        FAIL() << "Offset accepted X followed by a letter";
    } catch (const ScriptConversionError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Offset"), std::string::npos) << what;
        EXPECT_NE(what.find("line 3"), std::string::npos) << what;
    }
    EXPECT_EQ(lines(), (QStringList{u"G01 X2."_s, u"G01 X3."_s, u"G01 XY"_s, u"G01 X4"_s}));
}

TEST_F(NcWordEditor, LinesTheEditorLacksAreAListIndexError)
{
    // Each call runs on a cleared document. The index in the message is zero-based, so the caret's
    // first line shows as 0.
    const std::function<void()> calls[] = {
        [&] { Front(doc, u"N"_s); },
        [&] { Offset(doc, u"X"_s, 1); },
        [&] { StripComment(doc); },
        [&] { (void)GetValue(doc, u"X"_s); },
        [&] { (void)GetComment(doc); },
    };
    for (const auto& call : calls) {
        doc.clear();
        try {
            call();
            ADD_FAILURE() << "no error on an empty editor";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "List index out of bounds (0)");
        }
    }

    // A selection reaching past the end changes the lines up to the end, then fails.
    load({u"A"_s, u"B"_s});
    // The selection runs one line past a two-line document, so A and B get their suffix before the
    // third line throws.
    doc.select_lines(1, 3);
    EXPECT_THROW(Rear(doc, u";"_s), std::out_of_range);
    EXPECT_EQ(lines(), (QStringList{u"A;"_s, u"B;"_s}));
}

TEST_F(NcWordEditor, RecordIsClearedAfterARun)
{
    load({u"X1"_s});
    param_rec rec;
    rec.proc = proc_change_v;
    rec.s1 = u"X"_s;
    rec.i1 = 1;
    rec.f1 = 0;
    rec.f2 = 4;
    // ChangeV with mode 1 and new value 4 turns X1 into "X4.". The run then resets the record:
    // proc goes back to proc_none, strings are emptied and numbers set to zero.
    apply_to_selected_lines(doc, rec);
    EXPECT_EQ(doc.line_text(1), u"X4."_s);
    EXPECT_EQ(rec.proc, proc_none);
    EXPECT_TRUE(rec.s1.isEmpty());
    EXPECT_EQ(rec.f2, 0.0);

    // proc 0 writes the lines back unchanged.
    apply_to_selected_lines(doc, rec);
    EXPECT_EQ(doc.line_text(1), u"X4."_s);
}

} // namespace
