/*
 * Converts between bytes and characters with a table for 0x80 to 0x9F and identity for every other
 * byte. Encoding searches that table for characters outside the identity ranges and gives '?' for
 * a character not found, so decode and encode round-trip every byte.
 */
#include "base/code_page.h"
#include <array>

namespace code_page {
namespace {
// 0x80..0x9F; the five bytes Windows leaves undefined map to the C1 control of the same value.
constexpr std::array<char16_t, 32> high_table = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

QChar to_unicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(high_table[byte - 0x80]);
    return QChar(byte);
}

unsigned char from_unicode(QChar ch)
{
    const char16_t u = ch.unicode();
    // Characters below 0x80 and from 0xA0 to 0xFF are their own byte.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<unsigned char>(u);
    for (size_t i = 0; i < high_table.size(); ++i)
        if (high_table[i] == u)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

bool can_encode(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return true;
    for (char16_t c : high_table)
        if (c == u)
            return true;
    return false;
}

QString decode(std::string_view bytes)
{
    QString out;
    // One character per byte, so the result is sized once and filled in place.
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* dst = out.data();
    for (unsigned char b : bytes)
        *dst++ = to_unicode(b);
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    // One byte per UTF-16 unit; a character outside the BMP becomes two '?' bytes, one for each
    // surrogate.
    out.resize(text.size());
    char* dst = out.data();
    for (QChar ch : text)
        *dst++ = static_cast<char>(from_unicode(ch));
    return out;
}

} // namespace code_page
