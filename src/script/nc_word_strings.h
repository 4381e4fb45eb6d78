#pragma once
#include "script/nc_word_format.h"

#include <QString>
#include <QStringView>

// The NC word operations on one line of text: each takes the line and returns the
// result; nothing else is touched. Named as scripts call them. Addresses are searched
// with their letter case as given, except in GetValue_S and HasAddress_S, which
// upper-case the address first.
namespace nc_words {

// What GetValue_S answers when the word is not there; scripts test for it.
constexpr double not_found_value = -9999.9999;

double GetValue_S(const QString& Address, const QString& S);
bool HasAddress_S(const QString& Address, const QString& Line);
QString GetComment_S(const QString& Line);
QString StripComment_S(const QString& Line);
QString StripSpaces_S(const QString& Line);
QString AddSpaces_S(const QString& Line);
QString Front_S(const QString& S, const QString& Line);
QString Rear_S(const QString& S, const QString& Line);
QString Remove_S(const QString& Address, const QString& Line);
QString ReplaceValue_S(const QString& Address, double Value, const QString& Line);
// Offset_S and Scale_S throw ScriptConversionError when the old value is not a plain number.
QString Offset_S(const QString& Address, double Value, const QString& Line);
QString Scale_S(const QString& Address, double Value, const QString& Line);
QString ChangeV_S(const QString& Address, double OldValue, double NewValue, int NumFormat, const QString& S);
QString Rotate_S(double Angle, const QString& Line);
QString FormatNumber(double Value);

// ChangeV's NumFormat: the hundreds choose how the value is written, the rest the mode.
struct NumberFormat {
    int base = 0;      // 0, 100, 200, 300, 400 or 900
    int mode = 0;      // 0 to 5 change a word; anything else never does
    int decimals = -1; // -1: free form; otherwise fixed with the point removed
};
NumberFormat split_number_format(int NumFormat);

// Offset_S and Scale_S with the name of the script function that called them, which
// the conversion error names.
QString offset_line(const char* caller, const QString& Address, double Value, const QString& Line);
QString scale_line(const char* caller, const QString& Address, double Value, const QString& Line);

} // namespace nc_words
