#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Field decoders of a Mazatrol header block. The control's data is written as pairs of
// hexadecimal digits in ASCII, upper case only; which control wrote the block (an index
// into the control table, -1 when unknown) decides where each field sits and whether
// a 16-bit word has its high or its low byte first.

// "0"-"9" and "A"-"F"; lower case is not what the controls write.
bool is_header_hex_digit(char c);

// A four-character word as written for controls whose high byte comes first, unchanged;
// for every other control the two byte pairs change places ("1A2B" becomes "2B1A").
QByteArray order_hex_word(QByteArrayView text, int control_index);

// Work (program) number as decimal digits; "0" when the field is not hexadecimal.
QString block_work_number(QByteArrayView block, int control_index);
// Number of blocks of the program as decimal digits; "0" when not hexadecimal.
QString block_count_field(QByteArrayView block, int control_index);
// The program description. Empty for controls that keep none. Nothing when a TFU
// header's length field cannot be read, so the caller can refuse the whole file.
std::optional<QString> block_description(QByteArrayView block, int control_index);
