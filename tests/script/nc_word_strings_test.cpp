/*
 * Tests the string forms of the NC word functions, each of which takes one program line as text
 * and returns either the changed line or a value read from it. Addresses are found by plain
 * substring search with no word boundaries. The reading forms upper-case the address but not the
 * line, and they skip the first parenthesised comment. Forms that rewrite a word often move that
 * comment to the end of the line. Offset_S and Scale_S throw ScriptConversionError for values that
 * are not plain decimals. expect_all compares results computed in place against their expected
 * texts and labels each failure with the case name.
 */
#include "script/nc_word_strings.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

using namespace nc_words;
using namespace Qt::Literals::StringLiterals;

namespace {

// One call of a string form, already made, and the text it must give.
struct LineCase {
    const char* call;
    QString result;
    QString expected;
};

// Converting to std::string lets gtest print both texts in full on a mismatch.
void expect_all(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases)
        EXPECT_EQ(c.result.toStdString(), c.expected.toStdString()) << c.call;
}

TEST(NcWordStrings, Comments)
{
    // GetComment_S takes text from the first "(" to the next ")", or to the end of the line when
    // the comment is unclosed; a ")" before any "(" yields nothing, and StripComment_S then leaves
    // the line as it is. StripComment_S keeps the blanks on both sides of the comment, hence the
    // two blanks. StripSpaces_S drops blanks but keeps tabs, and moves the comment to the end.
    // AddSpaces_S puts one blank before each upper-case letter outside the comment, folds runs of
    // blanks, and leaves leading blanks and lower-case letters alone.
    expect_all({
        {"GetComment_S", GetComment_S(u"G01 (CUT) X1"_s), u"(CUT)"_s},
        {"GetComment_S unclosed", GetComment_S(u"G01 (CUT X1"_s), u"(CUT X1"_s},
        {"GetComment_S none", GetComment_S(u"G01 X1"_s), u""_s},
        {"GetComment_S close first", GetComment_S(u"G01 ) X1 (A)"_s), u""_s},
        {"GetComment_S first only", GetComment_S(u"(A) X1 (B)"_s), u"(A)"_s},
        {"StripComment_S", StripComment_S(u"G01 (CUT) X1"_s), u"G01  X1"_s},
        {"StripComment_S close first", StripComment_S(u"G01 ) X1 (A)"_s), u"G01 ) X1 (A)"_s},
        {"StripSpaces_S", StripSpaces_S(u"G01 (CUT) X1"_s), u"G01X1(CUT)"_s},
        {"StripSpaces_S tabs stay", StripSpaces_S(u"G01\tX 1"_s), u"G01\tX1"_s},
        {"StripSpaces_S empty", StripSpaces_S(u""_s), u""_s},
        {"AddSpaces_S", AddSpaces_S(u"N10G01X1.5Y2.0(A B)"_s), u"N10 G01 X1.5 Y2.0(A B)"_s},
        {"AddSpaces_S folds runs", AddSpaces_S(u"G01   X1  Y2"_s), u"G01 X1 Y2"_s},
        {"AddSpaces_S leading pair stays", AddSpaces_S(u"  G01X1"_s), u"  G01 X1"_s},
        {"AddSpaces_S lower case", AddSpaces_S(u"g01x1Y2"_s), u"g01x1 Y2"_s},
        {"AddSpaces_S empty", AddSpaces_S(u""_s), u""_s},
        {"Front_S", Front_S(u"N"_s, u"G01"_s), u"NG01"_s},
        {"Rear_S", Rear_S(u" M8"_s, u"G01"_s), u"G01 M8"_s},
    });
}

TEST(NcWordStrings, ReadingWords)
{
    struct Case {
        const char16_t* address;
        const char16_t* line;
        double value;
    };
    // A blank may sit between the address and its value, and the value is evaluated as an
    // expression, so "1.5*2" reads as 3. The value counts as missing when a letter follows the
    // address directly, when the address is empty, or when the address appears only inside the
    // comment.
    const Case cases[] = {
        {u"X", u"N10 G01 X1.5 Y2.0 (X9)", 1.5},
        {u"x", u"G01 X 1.5", 1.5},
        {u"X", u"G01 x1.5", not_found_value},
        {u"Z", u"G01 X1.5", not_found_value},
        {u"X", u"G01 X1.5*2", 3},
        {u"X", u"G01 XY2", not_found_value},
        {u"X", u"G01 X--1", 0},          // unreadable: the evaluator's 0
        {u"", u"G01 X1", not_found_value},
        {u"X", u"(X1)", not_found_value},
        {u"G1", u"G10 X5", 0},           // "G1" found inside "G10"; "0" follows it
        {u"AX", u"MAX2", 2},             // no word boundaries
    };
    for (const Case& c : cases) {
        const QString address = QString::fromUtf16(c.address);
        const QString line = QString::fromUtf16(c.line);
        EXPECT_EQ(GetValue_S(address, line), c.value) << line.toStdString();
    }

    // HasAddress_S matches the same way GetValue_S does: by substring, with the address
    // upper-cased, skipping the comment, and finding nothing for an empty address.
    EXPECT_TRUE(HasAddress_S(u"G1"_s, u"G10 X5"_s));
    EXPECT_FALSE(HasAddress_S(u"X"_s, u"G01 (X)"_s));
    EXPECT_TRUE(HasAddress_S(u"x"_s, u"G01 X1"_s));
    EXPECT_FALSE(HasAddress_S(u"X"_s, u"G01 x1"_s));
    EXPECT_FALSE(HasAddress_S(u""_s, u"G01 X1"_s));
}

TEST(NcWordStrings, RemoveAndReplace)
{
    // Remove_S deletes the address with its value and the blank before it, or the blank after it
    // when the word comes first. Giving "(" as the address removes the comment. Remove_S does not
    // upper-case the address, so "x" leaves X1 in place. ReplaceValue_S writes the new value with
    // format_value (100 gives "100.0"), fills in an empty value, and unlike the reading forms also
    // matches inside a comment.
    expect_all({
        {"Remove_S comment", Remove_S(u"("_s, u"G01 X1 (A)"_s), u"G01 X1 "_s},
        {"Remove_S Y", Remove_S(u"Y"_s, u"G01 X1.0 Y2.0"_s), u"G01 X1.0"_s},
        {"Remove_S X", Remove_S(u"X"_s, u"G01 X1.0 Y2.0"_s), u"G01 Y2.0"_s},
        {"Remove_S missing", Remove_S(u"Z"_s, u"G01 X1 (A)"_s), u"G01 X1 (A)"_s},
        {"Remove_S glued", Remove_S(u"Y"_s, u"G01X1.0Y2.0"_s), u"G01X1."_s},
        {"Remove_S first word", Remove_S(u"N"_s, u"N10 G01 X1.0"_s), u"G01 X1.0"_s},
        {"Remove_S comment to end", Remove_S(u"X"_s, u"G01 X1 (A) Y2"_s), u"G01  Y2(A)"_s},
        {"Remove_S lower case", Remove_S(u"x"_s, u"G01 X1"_s), u"G01 X1"_s},
        {"ReplaceValue_S", ReplaceValue_S(u"X"_s, 100, u"G01 X1.25 Y2"_s), u"G01 X100.0 Y2"_s},
        {"ReplaceValue_S missing", ReplaceValue_S(u"X"_s, 3, u"G01 Y2"_s), u"G01 Y2"_s},
        {"ReplaceValue_S no value", ReplaceValue_S(u"X"_s, 3, u"G01 X Y2"_s), u"G01 X3.0 Y2"_s},
        {"ReplaceValue_S in comment", ReplaceValue_S(u"X"_s, 3, u"(X1) X2"_s), u"(X3.0) X2"_s},
        {"ReplaceValue_S two letters", ReplaceValue_S(u"G1"_s, 2, u"G10 X5"_s), u"G2.0 X5"_s},
    });
}

// Offset_S writes the sum with free_form: 1 plus 1 gives "2." and 0.1 plus 0.2 gives "0.3". A
// missing address, an empty address or an offset of 0 returns the line unchanged, and so does a
// line with a second comment. Scale_S first rounds the product to four decimals, so 3 times
// 0.333333 gives "1.". A zero value leaves the line as it is, while a missing address or a factor
// of 0 returns the line with its comment removed. When either form rewrites a word, the first
// comment goes to the end of the line.
TEST(NcWordStrings, OffsetAndScale)
{
    expect_all({
        {"Offset_S", Offset_S(u"X"_s, 0.5, u"G01 X1.0 Y2.0 (A)"_s), u"G01 X1.5 Y2.0 (A)"_s},
        {"Offset_S zero", Offset_S(u"X"_s, 0, u"G01 X1.0"_s), u"G01 X1.0"_s},
        {"Offset_S missing", Offset_S(u"Z"_s, 1, u"G01 X1"_s), u"G01 X1"_s},
        {"Offset_S whole", Offset_S(u"X"_s, 1, u"G01 X1"_s), u"G01 X2."_s},
        {"Offset_S sum", Offset_S(u"X"_s, 0.2, u"X0.1"_s), u"X0.3"_s},
        {"Offset_S negative", Offset_S(u"Z"_s, -0.75, u"G01 Z0.5 F100"_s), u"G01 Z-0.25 F100"_s},
        {"Offset_S comment moves", Offset_S(u"X"_s, 1, u"G01 (A) X1 Y2"_s), u"G01  X2. Y2(A)"_s},
        {"Offset_S second comment", Offset_S(u"X"_s, 1, u"X1 (A) (B)"_s), u"X1 (A) (B)"_s},
        {"Offset_S empty address", Offset_S(u""_s, 1, u"X1"_s), u"X1"_s},
        {"Scale_S", Scale_S(u"X"_s, 2, u"G01 X1.25 Y2"_s), u"G01 X2.5 Y2"_s},
        {"Scale_S four decimals", Scale_S(u"X"_s, 3, u"X0.333333"_s), u"X1."_s},
        {"Scale_S zero value", Scale_S(u"X"_s, 2, u"X0"_s), u"X0"_s},
        {"Scale_S zero value keeps comment", Scale_S(u"X"_s, 2, u"X0 (A)"_s), u"X0 (A)"_s},
        {"Scale_S missing drops comment", Scale_S(u"Z"_s, 2, u"G01 X1 (A)"_s), u"G01 X1 "_s},
        {"Scale_S factor 0 drops comment", Scale_S(u"X"_s, 0, u"G01 X1 (A)"_s), u"G01 X1 "_s},
        {"Scale_S comment to end", Scale_S(u"X"_s, 2, u"(A) X1.5"_s), u" X3.(A)"_s},
    });
}

TEST(NcWordStrings, OffsetAndScaleRefuseValuesThatAreNoPlainNumber)
{
    struct Case {
        const char16_t* line;
        const char* detail;
    };
    // The detail is the quoted text taken as the value. It is empty when a letter or nothing
    // follows the address, which also shows that the value is cut at the first letter.
    const Case cases[] = {
        {u"G01 XY2", "''"},           // the address followed by a letter
        {u"G01 X1.5*2", "'1.5*2'"},   // an expression
        {u"G01 X", "''"},             // nothing after the address
        {u"G01 X1.2.3", "'1.2.3'"},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        // Every line goes through both forms, and each message must name the form that threw.
        for (const char* fn : {"Offset_S", "Scale_S"}) {
            try {
                if (std::string(fn) == "Offset_S")
                    Offset_S(u"X"_s, 1, line);
                else
                    Scale_S(u"X"_s, 2, line);
                ADD_FAILURE() << fn << " accepted " << line.toStdString();
            } catch (const ScriptConversionError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(fn), std::string::npos) << what;
                EXPECT_NE(what.find(c.detail), std::string::npos) << what;
                EXPECT_NE(what.find("not a valid floating point value"), std::string::npos) << what;
            }
        }
    }
}

// The fourth argument is a format code split as split_number_format does: the part under 100 is
// the mode and the hundreds give the decimals. Mode 0 replaces the value when it equals the second
// argument. Mode 1 replaces it in every case shown. Mode 2 replaces it when the old value is below
// the second argument, and mode 3 when it is above. The old value may be an expression (1.5*2
// equals 3) or empty. A new value written without decimals uses free_form, as in "T5.".
TEST(NcWordStrings, ChangeV)
{
    // Mode 5 ignores the new value and rewrites the old one without a point, scaled to the
    // decimals: 1.5 at 3 decimals gives "1500" and 2.46 at 1 decimal rounds to "25". Mode 4 also
    // matches inside a comment and leaves comments in place. Other modes move the first comment to
    // the end and leave the value alone, and so does a line with a second comment.
    expect_all({
        {"mode 0 equal", ChangeV_S(u"X"_s, 1.5, 2.25, 0, u"G01 X1.5 (A) Y1"_s), u"G01 X2.25  Y1(A)"_s},
        {"mode 0 unequal", ChangeV_S(u"X"_s, 1.4, 2.25, 0, u"G01 X1.5 (A) Y1"_s), u"G01 X1.5  Y1(A)"_s},
        {"mode 1", ChangeV_S(u"T"_s, 0, 5, 1, u"T1 M6"_s), u"T5. M6"_s},
        {"mode 1, 3 decimals", ChangeV_S(u"T"_s, 0, 5, 301, u"T1 M6"_s), u"T5000 M6"_s},
        {"mode 2 less", ChangeV_S(u"T"_s, 3, 5, 2, u"T1 M6"_s), u"T5. M6"_s},
        {"mode 3 not greater", ChangeV_S(u"T"_s, 3, 5, 3, u"T1 M6"_s), u"T1 M6"_s},
        {"mode 3 greater", ChangeV_S(u"T"_s, 0, 5, 3, u"T1 M6"_s), u"T5. M6"_s},
        {"mode 5 rewrites", ChangeV_S(u"X"_s, 0, 0, 305, u"G01 X1.5"_s), u"G01 X1500"_s},
        {"mode 5, 2 decimals", ChangeV_S(u"X"_s, 0, 0, 205, u"X-0.25"_s), u"X-025"_s},
        {"mode 5, 0 decimals", ChangeV_S(u"X"_s, 0, 0, 905, u"X2.4"_s), u"X2"_s},
        {"mode 5, 1 decimal", ChangeV_S(u"X"_s, 0, 0, 105, u"X2.46"_s), u"X25"_s},
        {"mode 5, 4 decimals", ChangeV_S(u"X"_s, 0, 0, 405, u"X1"_s), u"X10000"_s},
        {"mode 150", ChangeV_S(u"X"_s, 0, 9, 550, u"G01 X1.5"_s), u"G01 X1.5"_s},
        {"mode 150 moves comment", ChangeV_S(u"X"_s, 0, 9, 550, u"(A) X1.5"_s), u" X1.5(A)"_s},
        {"negative mode", ChangeV_S(u"X"_s, 0, 9, -1, u"X1.5"_s), u"X1.5"_s},
        {"expression value", ChangeV_S(u"X"_s, 3, 7, 0, u"X1.5*2"_s), u"X7."_s},
        {"empty value", ChangeV_S(u"X"_s, 0, 7, 0, u"X Y1"_s), u"X7. Y1"_s},
        {"whole address", ChangeV_S(u"G1"_s, 0, 5, 1, u"G1 X1"_s), u"G15. X1"_s},
        {"missing", ChangeV_S(u"Z"_s, 0, 5, 1, u"(A) X1"_s), u" X1(A)"_s},
        {"second comment", ChangeV_S(u"X"_s, 0, 5, 1, u"(A) X1 (B)"_s), u" X1 (B)(A)"_s},
        {"mode 4 in comment", ChangeV_S(u"X"_s, 0, 5, 4, u"(X1) X2"_s), u"(X5.) X2"_s},
        {"mode 4 keeps comment", ChangeV_S(u"Y"_s, 0, 5, 4, u"X1 (A) Y2"_s), u"X1 (A) Y5."_s},
    });
}

TEST(NcWordStrings, Rotate)
{
    expect_all({
        {"quarter turn", Rotate_S(90, u"G01 X1.0 Y0.0"_s), u"G01 X0.0 Y1.0"_s},
        {"Y appended", Rotate_S(90, u"G01 X1.0"_s), u"G01 X0.0Y1.0"_s},
        {"X appended", Rotate_S(90, u"G01 Y1.0"_s), u"G01 Y0.0X-1.0"_s},
        {"first character only", Rotate_S(90, u"X1.0"_s), u"X1.0"_s},
        {"no coordinates", Rotate_S(90, u"M06 (TOOL)"_s), u"M06 "_s},
        {"comment only", Rotate_S(90, u"(TOOL)"_s), u""_s},
        {"angle 0 reformats", Rotate_S(0, u"G01 X1.23456"_s), u"G01 X1.2346Y0.0"_s},
        {"point", Rotate_S(90, u"G01 X1. Y2."_s), u"G01 X-2.0 Y1.0"_s},
        {"arc", Rotate_S(-45, u"G02 X2. Y0. I0.5 J0."_s), u"G02 X1.4142 Y-1.4142 I0.3536 J-0.3536"_s},
        {"comment at end", Rotate_S(180, u"G01 (A) X1 Y1"_s), u"G01  X-1.0 Y-1.0(A)"_s},
        {"second comment", Rotate_S(90, u"G01 X1 (A) (B)"_s), u"G01 X1 (A) (B)"_s},
        {"empty", Rotate_S(90, u""_s), u""_s},
        {"far point collapses", Rotate_S(90, u"G01 X200001 Y1"_s), u"G01 X0.0 Y0.0"_s},
        {"far point kept at angle 0", Rotate_S(0, u"G01 X200001 Y1"_s), u"G01 X200001.0 Y1.0"_s},
        {"lower case ignored", Rotate_S(90, u"G01 x1"_s), u"G01 x1"_s},
        {"I and J not appended", Rotate_S(90, u"G03 I1"_s), u"G03 I0.0X0.0Y0.0"_s},
    });
}

} // namespace
