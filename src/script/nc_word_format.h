#pragma once
#include <QString>
#include <QStringView>
#include <stdexcept>

// Numbers as the NC word operations read and write them. Always "." as the decimal
// separator, whatever the user's locale.
namespace nc_words {

// A value text that an operation needs as a plain number could not be read. It ends
// the script run that called the operation.
class ScriptConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// At most four decimals and at least one: 100 -> "100.0", 2.71828 -> "2.7183".
QString format_value(double value);
// The same, appended to a text that is being built.
void append_format_value(QString& out, double value);

// Up to 15 significant digits without trailing zeros, always with a ".": 2 -> "2.",
// -0.25 -> "-0.25". "E" notation below 0.00001 and from 16 integer digits on.
QString free_form(double value);

// Fixed notation with the given number of decimals, rounded to the nearest. A value
// that rounds to zero carries no minus sign.
QString fixed_form(double value, int decimals);

// The value rounded to four decimals, as its fixed text reads back.
double round_to_four_decimals(double value);

// A plain decimal number: an optional sign, digits with at most one point. No blanks,
// no exponent, no arithmetic. False when the text is anything else.
bool read_plain_decimal(QStringView text, double& value);

} // namespace nc_words
