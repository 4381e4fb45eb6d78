/*
 * Runs Lua expressions through lua_value in a fresh app and compares the text it returns with the
 * text each case expects, covering the engine's VB-style built-in functions. One parameterised
 * test reads VbCase rows, and the rows are grouped into string, number and date suites. A row
 * either expects the exact text that Lua's tostring gives, or an error whose message starts with
 * "error: test.lua:1: ". Clock functions change from run to run, so their plain tests check only
 * the shape of the text, and the one-argument FormatNumber is checked on its own.
 */
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include <QRegularExpression>

namespace {

// Both fields are plain C strings so the case lists can be written as brace initialisers; value is
// turned into a QString with fromUtf8, so escaped UTF-8 bytes in it are compared as text.
struct VbCase {
    const char* expression;
    const char* value; // as Lua's tostring writes it, or "error: ..." text it contains
};

// gtest builds a new fixture object for every parameter, so each case runs in its own TestApp.
class VbFunctionsTest : public ::testing::TestWithParam<VbCase> {
protected:
    TestApp app;
};

TEST_P(VbFunctionsTest, GivesBasicResults)
{
    const VbCase& c = GetParam();
    // On failure lua_value gives back error text rather than throwing, which is why the branch
    // below can compare strings in both cases.
    const QString got = lua_value(*app.ctx, c.expression);
    const QString want = QString::fromUtf8(c.value);
    // An expected value starting with "error: " is matched loosely: mid(7) drops those seven
    // characters, so "error: Mid: Invalid procedure call" becomes "Mid: Invalid procedure call",
    // which must appear somewhere in the result, while the result itself must start with the
    // line-1 prefix of the one-line chunk.
    if (want.startsWith(QLatin1String("error: ")))
        EXPECT_TRUE(got.startsWith(QLatin1String("error: test.lua:1: ")) && got.contains(want.mid(7)))
            << c.expression << " gave " << got.toStdString();
    else
        EXPECT_EQ(got, want) << c.expression;
}

// Positions are 1-based, a length past the end is clamped (Left('ab', 9) gives "ab") and a start
// of 0 in Mid is an error. InStr takes an optional start before the strings and a compare argument
// of 1 for case-insensitive search. Replace and Split take '.', '%' and ';' literally, and empty
// fields count, so 'a;b;;c' splits into 4. Results are wrapped in brackets with .. so that leading
// and trailing blanks stay visible.
INSTANTIATE_TEST_SUITE_P(
    Strings, VbFunctionsTest,
    ::testing::Values(VbCase{"Left('G01X5', 3)", "G01"}, VbCase{"Left('ab', 9)", "ab"},
                      VbCase{"Right('G01X5', 2)", "X5"}, VbCase{"Mid('G01X5', 2, 2)", "01"},
                      VbCase{"Mid('G01X5', 4)", "X5"}, VbCase{"Mid('abc', 0)", "error: Mid: Invalid procedure call"},
                      VbCase{"Len('\xC3\x98" "10')", "3"}, VbCase{"Mid('\xC3\x98" "10', 2, 1)", "1"},
                      VbCase{"Len(12.5)", "4"}, VbCase{"Len(nil)", "0"},
                      VbCase{"InStr('abcabc', 'c')", "3"}, VbCase{"InStr(4, 'abcabc', 'a')", "4"},
                      VbCase{"InStr('abc', 'x')", "0"}, VbCase{"InStr(1, 'ABC', 'b', 1)", "2"},
                      VbCase{"InStr('\xC3\x98" "X1', 'X')", "2"}, VbCase{"InStrRev('abcabc', 'b')", "5"},
                      VbCase{"InStrRev('abcabc', 'b', 4)", "2"}, VbCase{"UCase('g01 x')", "G01 X"},
                      VbCase{"LCase('M30')", "m30"}, VbCase{"Trim('  a b  ')", "a b"},
                      VbCase{"'[' .. Trim('\\ta ') .. ']'", "[\ta]"}, VbCase{"LTrim('  a ')", "a "},
                      VbCase{"RTrim('  a ')", "  a"}, VbCase{"Replace('X1X2X3', 'X', 'Y')", "Y1Y2Y3"},
                      VbCase{"Replace('X1X2X3', 'X', 'Y', 1, 2)", "Y1Y2X3"},
                      VbCase{"Replace('a.b', '.', '%')", "a%b"}, VbCase{"Replace('xAx', 'a', '-', 1, -1, 1)", "x-x"},
                      VbCase{"'[' .. Space(3) .. ']'", "[   ]"}, VbCase{"String(3, 'ab')", "aaa"},
                      VbCase{"String(2, 65)", "AA"}, VbCase{"StrReverse('G01')", "10G"},
                      VbCase{"StrComp('a', 'b')", "-1"}, VbCase{"StrComp('A', 'a', 1)", "0"},
                      VbCase{"Join(Split('G1 X2 Y3'), ',')", "G1,X2,Y3"}, VbCase{"#Split('a;b;;c', ';')", "4"},
                      VbCase{"Chr(65)", "A"}, VbCase{"Chr(128)", "\xE2\x82\xAC"}, VbCase{"Asc('\xE2\x82\xAC')", "128"},
                      VbCase{"Asc('A')", "65"}, VbCase{"AscW('\xE2\x82\xAC')", "8364"}, VbCase{"ChrW(216)", "\xC3\x98"},
                      VbCase{"Asc('')", "error: Asc: Invalid procedure call"}, VbCase{"vbCrLf", "\r\n"},
                      VbCase{"Left({}, 1)", "error: Left: Type mismatch"}));

// CInt rounds a half to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2) and fails
// past its range at 40000, while CLng(40000.5) also lands on the even 40000; Round behaves the
// same, so 0.125 at 2 places gives 0.12. Int floors and Fix truncates. Float results print with
// ".0" (CDbl(2), Sqr(16)). Str puts a blank before a non-negative number. Val skips blanks inside
// digits ("1 2 3" gives 123), reads &H hex and stops at the first character that cannot continue a
// number.
INSTANTIATE_TEST_SUITE_P(
    Numbers, VbFunctionsTest,
    ::testing::Values(VbCase{"Val('  12.5mm')", "12.5"}, VbCase{"Val('1 2 3')", "123"}, VbCase{"Val('&H1F')", "31"},
                      VbCase{"Val('-1.5E2X')", "-150.0"}, VbCase{"Val('abc')", "0"}, VbCase{"Val('')", "0"},
                      VbCase{"CStr(2.0)", "2"}, VbCase{"CStr(2.5)", "2.5"}, VbCase{"CStr(true)", "True"},
                      VbCase{"CStr(nil)", ""}, VbCase{"CInt(2.5)", "2"}, VbCase{"CInt(3.5)", "4"},
                      VbCase{"CInt('7.5')", "8"}, VbCase{"CInt(-2.5)", "-2"}, VbCase{"CInt(40000)", "error: CInt: Overflow"},
                      VbCase{"CLng(40000.5)", "40000"}, VbCase{"CDbl('1.5')", "1.5"}, VbCase{"CDbl(2)", "2.0"},
                      VbCase{"CDbl('x')", "error: CDbl: Type mismatch"}, VbCase{"CBool('True')", "true"},
                      VbCase{"CBool(0)", "false"}, VbCase{"Int(-2.5)", "-3"}, VbCase{"Fix(-2.5)", "-2"},
                      VbCase{"Int(2.7)", "2"}, VbCase{"Abs(-3)", "3"}, VbCase{"Sgn(-0.5)", "-1"},
                      VbCase{"Round(2.5)", "2"}, VbCase{"Round(3.5)", "4"}, VbCase{"Round(1.2345, 2)", "1.23"},
                      VbCase{"Round(0.125, 2)", "0.12"}, VbCase{"Sqr(16)", "4.0"},
                      VbCase{"Sqr(-1)", "error: Sqr: Invalid procedure call"}, VbCase{"Hex(255)", "FF"},
                      VbCase{"Hex(-1)", "FFFFFFFF"}, VbCase{"Oct(8)", "10"}, VbCase{"Str(5)", " 5"},
                      VbCase{"Str(-5)", "-5"}, VbCase{"IsNumeric(' 1e3 ')", "true"}, VbCase{"IsNumeric('X1')", "false"},
                      VbCase{"IsNumeric(nil)", "false"}, VbCase{"IsEmpty(nil)", "true"}, VbCase{"IsEmpty('')", "false"},
                      VbCase{"Round(Atn(1) * 4, 5)", "3.14159"}, VbCase{"Log(0)", "error: Log: Invalid procedure call"}));

// Dates go in and come out as text in year-month-day form, with an optional time. DateSerial
// carries an overflowing day into the next month, and TimeSerial turns 61 minutes into one hour
// and one minute. DateDiff in months counts month boundaries crossed, so two dates only days apart
// across a year end still give 2. Weekday counts from Sunday as 1, matching WeekdayName(1). Text
// that is not a date is a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Dates, VbFunctionsTest,
    ::testing::Values(VbCase{"Year('2024-03-05')", "2024"}, VbCase{"Month('2024-03-05 10:20:30')", "3"},
                      VbCase{"Day('2024-03-05')", "5"}, VbCase{"Hour('2024-03-05 10:20:30')", "10"},
                      VbCase{"Minute('10:20')", "20"}, VbCase{"Second('10:20:30')", "30"},
                      VbCase{"Weekday('2024-03-05')", "3"}, VbCase{"DateSerial(2024, 2, 30)", "2024-03-01"},
                      VbCase{"TimeSerial(1, 61, 0)", "02:01:00"}, VbCase{"DateAdd('d', 1, '2024-02-28')", "2024-02-29"},
                      VbCase{"DateAdd('m', 1, '2024-01-15')", "2024-02-15"},
                      VbCase{"DateAdd('n', 90, '2024-01-01 23:00:00')", "2024-01-02 00:30:00"},
                      VbCase{"DateDiff('d', '2024-01-01', '2024-03-01')", "60"},
                      VbCase{"DateDiff('m', '2023-11-30', '2024-01-01')", "2"}, VbCase{"MonthName(2)", "February"},
                      VbCase{"MonthName(2, true)", "Feb"}, VbCase{"WeekdayName(1)", "Sunday"},
                      VbCase{"Year('soon')", "error: Year: Type mismatch"}));

TEST(VbClock, NowDateAndTimeAreTexts)
{
    TestApp app;
    // Anchored patterns check only the layout: a four-digit year, two-digit parts and one blank
    // between date and time.
    const QRegularExpression now(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(now.match(lua_value(*app.ctx, "Now()")).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(lua_value(*app.ctx, "Date()")).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(lua_value(*app.ctx, "Time()")).hasMatch());
    // Year with no argument is expected to agree with Year(Now()), and Timer is expected to give a
    // number that is not negative.
    EXPECT_EQ(lua_value(*app.ctx, "Year() == Year(Now()) and Timer() >= 0"), QStringLiteral("true"));
}

TEST(VbClock, FormatNumberIsTheLibrarysOneParameterForm)
{
    TestApp app;
    // This FormatNumber is the one-parameter number formatter, so it prints one to four decimals
    // (2 gives "2.0" and 2.71828 rounds to "2.7183") rather than taking a digit count.
    EXPECT_EQ(lua_value(*app.ctx, "FormatNumber(2)"), QStringLiteral("2.0"));
    EXPECT_EQ(lua_value(*app.ctx, "FormatNumber(2.71828)"), QStringLiteral("2.7183"));
    // A second argument is rejected with an argument-count error instead of being read as a count
    // of decimals.
    EXPECT_TRUE(lua_value(*app.ctx, "FormatNumber(2, 3)").contains(QLatin1String("FormatNumber expects 1 argument, got 2")));
}

} // namespace
