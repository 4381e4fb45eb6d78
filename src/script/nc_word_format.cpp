/*
 * Turns doubles into the NC texts and back with std::to_chars and std::from_chars, so no locale
 * takes part. write_fixed is the shared fixed-point writer behind fixed_form, append_format_value
 * and round_to_four_decimals, and it drops the sign of a value that rounds to zero. free_form
 * instead takes a 15-digit scientific text apart and rebuilds it positionally or with "E".
 * read_plain_decimal checks the characters itself before parsing.
 */
#include "script/nc_word_format.h"

#include <QVarLengthArray>
#include <charconv>
#include <cmath>

namespace nc_words {

namespace {

QString non_finite_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

bool all_zero_digits(const char* first, const char* last)
{
    // The point counts as a zero digit here, so "-0.0000" passes as all zero.
    for (const char* p = first; p != last; ++p)
        if (*p != '0' && *p != '.')
            return false;
    return true;
}

// Writes the fixed text into buf and returns its end.
char* write_fixed(char* buf, char* buf_end, double value, int decimals)
{
    const auto res = std::to_chars(buf, buf_end, value, std::chars_format::fixed, decimals);
    char* end = res.ptr;
    // "-0.0000" is just zero in an NC word.
    if (buf[0] == '-' && all_zero_digits(buf + 1, end)) {
        std::copy(buf + 1, end, buf);
        --end;
    }
    return end;
}

// Large enough for the widest fixed double (309 digits) with its decimals.
constexpr int fixed_buffer = 400;

} // namespace

QString fixed_form(double value, int decimals)
{
    if (!std::isfinite(value))
        return non_finite_text(value);
    char buf[fixed_buffer];
    const char* end = write_fixed(buf, buf + fixed_buffer, value, decimals);
    return QString::fromLatin1(buf, end - buf);
}

void append_format_value(QString& out, double value)
{
    if (!std::isfinite(value)) {
        out += non_finite_text(value);
        return;
    }
    // One byte more than write_fixed may use, for the '0' appended below.
    char buf[fixed_buffer + 1];
    char* end = write_fixed(buf, buf + fixed_buffer, value, 4);
    // Trailing zeros stop at the point: 100 gives "100.0000", then "100.", then "100.0"; 0 gives
    // "0.0".
    while (end > buf && end[-1] == '0')
        --end;
    if (end == buf || end[-1] == '.')
        *end++ = '0';
    out += QLatin1String(buf, end - buf);
}

QString format_value(double value)
{
    QString out;
    append_format_value(out, value);
    return out;
}

QString free_form(double value)
{
    if (!std::isfinite(value))
        return non_finite_text(value);
    // -0.0 compares equal to 0.0, so it also gives "0." without a sign.
    if (value == 0.0)
        return QStringLiteral("0.");

    // 15 significant digits as d.dddddddddddddde+XX, correctly rounded.
    char sci[40];
    // Precision 14 means one leading digit plus 14 decimals, 15 significant digits in all, which
    // fit the 16-byte digits array.
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[16];
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    // The exponent: "e", a sign, then digits up to the end of the written text.
    int exponent = 0;
    // p is at 'e', p[1] is the sign to_chars always writes, and the exponent digits run to the end
    // of the text.
    for (const char* e = p + 2; e != res.ptr; ++e)
        exponent = exponent * 10 + (*e - '0');
    if (p[1] == '-')
        exponent = -exponent;

    QString out;
    out.reserve(40);
    if (negative)
        out += u'-';
    // -0.25 gives digits "25" and exponent -1, so "-0." plus no zeros plus "25"; 0.00001 has
    // exponent -5 and gets four zeros before its "1".
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            out += QStringLiteral("0.");
            for (int i = -1; i > exponent; --i)
                out += u'0';
            out += QLatin1String(digits, count);
        } else {
            // Positions past the stored digits are padded with zeros: 1200 has digits "12" and
            // exponent 3, so it gives "1200".
            for (int i = 0; i <= exponent; ++i)
                out += i < count ? QChar(digits[i]) : QChar(u'0');
            if (count > exponent + 1) {
                out += u'.';
                out += QLatin1String(digits + exponent + 1, count - exponent - 1);
            }
        }
    } else {
        out += QChar(digits[0]);
        if (count > 1) {
            out += u'.';
            out += QLatin1String(digits + 1, count - 1);
        }
        out += u'E';
        // A negative exponent keeps its sign here: 1.5e-6 gives "1.5E-6".
        out += QString::number(exponent);
    }
    // The check covers every branch, so a whole number such as 2 ends as "2.".
    if (!out.contains(u'.'))
        out += u'.';
    return out;
}

double round_to_four_decimals(double value)
{
    if (!std::isfinite(value))
        return value;
    char buf[fixed_buffer];
    const char* end = write_fixed(buf, buf + fixed_buffer, value, 4);
    // back starts as value, so the value comes back unrounded if the text cannot be read back;
    // 2.71828 reads back as 2.7183.
    double back = value;
    std::from_chars(buf, end, back);
    return back;
}

bool read_plain_decimal(QStringView text, double& value)
{
    qsizetype i = 0;
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a leading '+'.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QVarLengthArray<char, 64> ascii;
    int digits = 0;
    int points = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return false;
        ascii.append(static_cast<char>(c));
    }
    // Rejects a lone sign, a lone ".", and "1.2.3".
    if (digits == 0 || points > 1)
        return false;
    double v = 0.0;
    const char* first = ascii.constData();
    const char* last = first + ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    // A value that from_chars cannot parse or that falls outside the double range gives false, as
    // does text left over; value is then left as it was.
    if (ec != std::errc() || ptr != last)
        return false;
    value = negative ? -v : v;
    return true;
}

} // namespace nc_words
