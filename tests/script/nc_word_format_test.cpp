/*
 * Tests the helpers that turn numbers into text and text into numbers for the NC word functions.
 * format_value and FormatNumber must agree and give one to four decimals. free_form keeps up to
 * fifteen significant digits and marks whole numbers with a trailing point. fixed_form rounds to a
 * given count of decimals, and read_plain_decimal accepts only a sign, digits and one point. Other
 * cases pin down negative zero, non-finite values, independence from the default QLocale, and how
 * a number format code splits into base, mode and decimals.
 */
#include "script/nc_word_format.h"
#include "script/nc_word_strings.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace nc_words;

namespace {

struct FormatCase {
    double value;
    const char* text;
};

TEST(NcWordFormat, FormatValueHasOneToFourDecimals)
{
    // Values round at the fourth decimal, and anything that rounds to zero prints as "0.0" without
    // a sign (-0.00004 and -0.0 both do). 0.00005001 lies just above half of the last place, so it
    // rounds up to "0.0001".
    const FormatCase cases[] = {
        {100, "100.0"}, {10.05, "10.05"}, {0.00004, "0.0"}, {-0.00004, "0.0"}, {1.5, "1.5"},
        {2.71828, "2.7183"}, {0, "0.0"}, {-0.0, "0.0"}, {-12.3, "-12.3"}, {0.00005001, "0.0001"},
        {123456789.123456, "123456789.1235"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(format_value(c.value), QLatin1String(c.text)) << c.value;
        EXPECT_EQ(FormatNumber(c.value), QLatin1String(c.text)) << c.value;
    }
}

TEST(NcWordFormat, FreeFormKeepsFifteenDigitsAndAPoint)
{
    // Keeping fifteen significant digits is why 0.1 + 0.2 prints "0.3" and 1.23456789012345678
    // ends in ...346; 999999999999999 has exactly fifteen digits and prints in full.
    const FormatCase cases[] = {
        {2, "2."}, {1.5, "1.5"}, {-0.25, "-0.25"}, {0, "0."}, {-0.0, "0."},
        {0.1 + 0.2, "0.3"}, {1.23456789012345678, "1.23456789012346"},
        {999999999999999.0, "999999999999999."}, {0.00001, "0.00001"}, {-0.000012, "-0.000012"},
        {123456.7, "123456.7"}, {100, "100."},
        // Outside the fixed range: "E" notation, and still a point when there is none.
        {1e15, "1E15."}, {-1e20, "-1E20."}, {1.5e-7, "1.5E-7"}, {9.9e-6, "9.9E-6"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(free_form(c.value), QLatin1String(c.text)) << c.value;
}

TEST(NcWordFormat, FixedFormRoundsToTheNearest)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // At zero decimals no point is written (2.4 gives "2"), and -0.01 at one decimal rounds to
    // zero and drops its sign.
    const Case cases[] = {
        {1.5, 3, "1.500"}, {-0.25, 2, "-0.25"}, {2.4, 0, "2"}, {2.6, 0, "3"}, {0.12345, 4, "0.1235"},
        {-0.01, 1, "0.0"}, {5, 1, "5.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixed_form(c.value, c.decimals), QLatin1String(c.text)) << c.value;
}

TEST(NcWordFormat, NumbersIgnoreTheUserLocale)
{
    // QLocale::setDefault is process-wide, so the old default is restored at the end. A failing
    // EXPECT does not return early, so the restore still runs.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(format_value(1.5), QLatin1String("1.5"));
    EXPECT_EQ(free_form(-0.25), QLatin1String("-0.25"));
    double v = 0;
    EXPECT_TRUE(read_plain_decimal(u"1.5", v));
    EXPECT_EQ(v, 1.5);
    QLocale::setDefault(before);
}

TEST(NcWordFormat, NonFiniteValuesAreWrittenAsWords)
{
    EXPECT_EQ(free_form(std::numeric_limits<double>::infinity()), QLatin1String("INF"));
    EXPECT_EQ(format_value(-std::numeric_limits<double>::infinity()), QLatin1String("-INF"));
    EXPECT_EQ(fixed_form(std::nan(""), 2), QLatin1String("NAN"));
}

TEST(NcWordFormat, PlainDecimalsOnly)
{
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {u"1.25", true, 1.25}, {u"5.", true, 5}, {u".5", true, 0.5}, {u"-.5", true, -0.5},
        {u"+5", true, 5}, {u"-0", true, 0}, {u"007", true, 7},
        {u"", false, 0}, {u"-", false, 0}, {u".", false, 0}, {u"1.2.3", false, 0},
        {u"1.5*2", false, 0}, {u"1e5", false, 0}, {u"5\t", false, 0}, {u"--1", false, 0},
        {u"1+1", false, 0},
    };
    for (const Case& c : cases) {
        // v starts at -1, so a success that left v unchanged would show up as a wrong value.
        double v = -1;
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(read_plain_decimal(text, v), c.ok) << text.toStdString();
        if (c.ok)
            EXPECT_EQ(v, c.value) << text.toStdString();
    }
}

TEST(NcWordFormat, RoundToFourDecimals)
{
    EXPECT_EQ(round_to_four_decimals(0.999999), 1.0);
    EXPECT_EQ(round_to_four_decimals(1.23444), 1.2344);
    EXPECT_EQ(round_to_four_decimals(-0.00001), 0.0);
}

TEST(NcWordFormat, NumFormatSplitsIntoBaseAndMode)
{
    struct Case {
        int num_format, base, mode, decimals;
    };
    // Codes under 100, and negative ones, keep base 0 with decimals -1. Codes from 100 to 399
    // split by hundreds, with the hundreds digit as the decimals. Codes from 400 to 899 keep base
    // 400 and put the rest into mode, so 550 gives mode 150. Codes from 900 mean zero decimals.
    const Case cases[] = {
        {0, 0, 0, -1}, {5, 0, 5, -1}, {99, 0, 99, -1}, {-1, 0, -1, -1},
        {100, 100, 0, 1}, {199, 100, 99, 1}, {201, 200, 1, 2}, {305, 300, 5, 3},
        {404, 400, 4, 4}, {550, 400, 150, 4}, {899, 400, 499, 4}, {900, 900, 0, 0}, {903, 900, 3, 0},
    };
    for (const Case& c : cases) {
        const NumberFormat f = split_number_format(c.num_format);
        EXPECT_EQ(f.base, c.base) << c.num_format;
        EXPECT_EQ(f.mode, c.mode) << c.num_format;
        EXPECT_EQ(f.decimals, c.decimals) << c.num_format;
    }
}

} // namespace
