/*
 * Decodes the fields of one Mazatrol header block: hexadecimal fields become decimal text, and a
 * description is rebuilt from hexadecimal character pairs or, for TFU, taken as plain characters
 * behind a length. Each read goes through block_chars, so a field past the block's end reads short
 * or empty instead of out of range. The control's record gives the positions and, through
 * order_hex_word, the byte order applied before a word is summed.
 */
#include "mazatrol/header_fields.h"

#include "mazatrol/control_table.h"

namespace {

// An empty text also passes, so an empty field reads as 0 further on.
bool all_hex(QByteArrayView text)
{
    for (char c : text)
        if (!is_header_hex_digit(c))
            return false;
    return true;
}

int hex_value(char c)
{
    // Valid only for characters that passed is_header_hex_digit; lower case would give wrong
    // values.
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Callers check the digits first; an empty text reads as 0.
quint64 read_hex(QByteArrayView text)
{
    quint64 value = 0;
    for (char c : text)
        value = value * 16 + static_cast<quint64>(hex_value(c));
    return value;
}

QString hex_field_as_decimal(QByteArrayView block, int control_index, int pos, int length)
{
    const QByteArrayView text = block_chars(block, pos, length);
    if (!all_hex(text))
        return QStringLiteral("0");
    // For a low-byte-first control, "1A2B" becomes "2B1A" and prints as 11034.
    return QString::number(read_hex(order_hex_word(text, control_index)));
}

// Characters with codes up to 32 go at both ends.
QString trim_controls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool is_header_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

QByteArray order_hex_word(QByteArrayView text, int control_index)
{
    const CONTROL_record* entry = control_entry(control_index);
    // A null entry (index -1) counts as low byte first; a text under four characters has no two
    // pairs to swap.
    if ((entry && entry->high_byte_first) || text.size() < 4)
        return text.toByteArray();
    const qsizetype n = text.size();
    // Only the outer pairs change places and the middle stays, so "112233" becomes "332211".
    return text.sliced(n - 2).toByteArray() + text.sliced(2, n - 4).toByteArray() + text.first(2).toByteArray();
}

QString block_work_number(QByteArrayView block, int control_index)
{
    const CONTROL_record* entry = control_entry(control_index);
    if (!entry)
        return QStringLiteral("0");
    return hex_field_as_decimal(block, control_index, entry->wkno_pos, entry->wkno_length);
}

QString block_count_field(QByteArrayView block, int control_index)
{
    const CONTROL_record* entry = control_entry(control_index);
    if (!entry)
        return QStringLiteral("0");
    return hex_field_as_decimal(block, control_index, entry->num_blocks_pos, 4);
}

std::optional<QString> block_description(QByteArrayView block, int control_index)
{
    const CONTROL_record* entry = control_entry(control_index);
    if (!entry || entry->desc_pos == 0)
        return QString();
    if (control_index == kControlTFU) {
        // TFU keeps its description as plain characters behind a two-digit length.
        const QByteArrayView length = block_chars(block, 27, 2);
        if (!all_hex(length))
            return std::nullopt;
        return QString::fromLatin1(block_chars(block, 29, static_cast<qsizetype>(read_hex(length))));
    }
    QString text;
    for (int i = entry->desc_pos; i <= entry->desc_pos + entry->desc_length; i += 2) {
        const QByteArrayView pair = block_chars(block, i, 2);
        // A pair that is cut off or not hexadecimal is skipped and does not end the description.
        if (pair.size() == 2 && all_hex(pair))
            text += QChar(static_cast<char16_t>(read_hex(pair)));
    }
    return trim_controls(text);
}
