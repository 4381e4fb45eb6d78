#include "script/nc_word_strings.h"
#include "base/expression_evaluator.h"
#include "script/nc_word_line.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <string>

namespace nc_words {

namespace {

QString trim_blanks(const QString& s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first] == u' ')
        ++first;
    while (last > first && s[last - 1] == u' ')
        --last;
    return s.mid(first, last - first);
}

// Line up to `keep`, then `text`, then the line from `resume` on, then `tail`.
QString splice(const QString& line, qsizetype keep, const QString& text, qsizetype resume, const QString& tail = {})
{
    QString out;
    out.reserve(keep + text.size() + (line.size() - resume) + tail.size());
    out.append(QStringView(line).left(keep));
    out.append(text);
    out.append(QStringView(line).mid(resume));
    out.append(tail);
    return out;
}

[[noreturn]] void throw_conversion_error(const char* caller, const QString& address, QStringView text)
{
    throw ScriptConversionError(std::string(caller) + ": '" + text.toString().toStdString()
                                + "' is not a valid floating point value (the value of "
                                + address.toStdString() + ")");
}

// The plain number after the address's first character at `pos`, and where it ends.
struct OldValue {
    double value = 0.0;
    qsizetype end = 0;
};
OldValue read_old_value(const char* caller, const QString& address, const QString& line, qsizetype pos)
{
    const qsizetype from = pos + 1;
    const qsizetype length = value_text_length(line, from);
    const QStringView text = QStringView(line).mid(from, length);
    OldValue old;
    if (!read_plain_decimal(text, old.value))
        throw_conversion_error(caller, address, text);
    old.end = from + length;
    return old;
}

// Turns (a, b) about the origin. The degree factor here is the one rotation has always
// used; it differs from the evaluator's in the last digits.
void turn(double& a, double& b, double angle)
{
    constexpr double factor = 57.29577951;
    constexpr double limit = 200000.0;
    const double r = (std::fabs(a) > limit || std::fabs(b) > limit) ? 0.0 : std::sqrt(a * a + b * b);
    double polar = 0.0;
    if (a != 0.0 || b != 0.0) {
        const double x = a == 0.0 ? 0.0000001 : a;
        const double y = b == 0.0 ? 0.0000001 : b;
        polar = std::atan2(y, x) * factor;
        if (polar < 0.0)
            polar += 360.0;
    }
    const double turned = (polar + angle) / factor;
    a = r * std::cos(turned);
    b = r * std::sin(turned);
}

// The value of the word the address starts, in a line already without comment and
// blanks; not_found_value when the address or its value text is missing.
double word_value(QStringView line, QStringView address)
{
    const qsizetype pos = find_address(line, address);
    if (pos < 0)
        return not_found_value;
    const qsizetype from = pos + address.size();
    const qsizetype length = value_text_length(line, from);
    if (length == 0)
        return not_found_value;
    return evaluate_expression(line.mid(from, length)).value;
}

} // namespace

double GetValue_S(const QString& Address, const QString& S)
{
    if (Address.isEmpty())
        return not_found_value;
    const QString rest = split_comment(S).rest;
    if (rest.isEmpty())
        return not_found_value;
    return word_value(StripSpaces_S(rest), Address.toUpper());
}

bool HasAddress_S(const QString& Address, const QString& Line)
{
    return find_address(split_comment(Line).rest, Address.toUpper()) >= 0;
}

QString GetComment_S(const QString& Line)
{
    return split_comment(Line).comment;
}

QString StripComment_S(const QString& Line)
{
    return split_comment(Line).rest;
}

QString StripSpaces_S(const QString& Line)
{
    if (Line.isEmpty())
        return Line;
    SplitLine parts = split_comment(Line);
    parts.rest.remove(u' ');
    return parts.rest + parts.comment;
}

QString AddSpaces_S(const QString& Line)
{
    if (Line.isEmpty())
        return Line;
    const SplitLine parts = split_comment(Line);
    QString s = parts.rest;
    // A space before every capital letter that lacks one; the first character is
    // never looked at.
    for (qsizetype i = s.size() - 1; i >= 1; --i) {
        const char16_t c = s[i].unicode();
        if (c >= u'A' && c <= u'Z' && s[i - 1] != u' ')
            s.insert(i, u' ');
    }
    // Fold runs of spaces to one, leaving a pair at the very start alone.
    for (qsizetype i = s.size() - 1; i >= 2; --i) {
        if (s[i] == u' ' && s[i - 1] == u' ')
            s.remove(i, 1);
    }
    return s + parts.comment;
}

QString Front_S(const QString& S, const QString& Line)
{
    return S + Line;
}

QString Rear_S(const QString& S, const QString& Line)
{
    return Line + S;
}

QString Remove_S(const QString& Address, const QString& Line)
{
    const SplitLine parts = split_comment(Line);
    if (Address == QLatin1String("("))
        return parts.rest;
    const QString& rest = parts.rest;
    const qsizetype pos = find_address(rest, Address);
    if (pos < 0)
        return Line;
    // The character in front of the word goes with it, whatever it is.
    const qsizetype keep = pos > 0 ? pos - 1 : 0;
    const qsizetype resume = pos + 1 + value_text_length(rest, pos + 1);
    return trim_blanks(splice(rest, keep, {}, resume, parts.comment));
}

QString ReplaceValue_S(const QString& Address, double Value, const QString& Line)
{
    const qsizetype pos = find_address(Line, Address);
    if (pos < 0)
        return Line;
    const qsizetype from = pos + 1;
    return splice(Line, from, format_value(Value), from + value_text_length(Line, from));
}

QString offset_line(const char* caller, const QString& Address, double Value, const QString& Line)
{
    if (Address.isEmpty())
        return Line;
    const SplitLine parts = split_comment(Line);
    if (parts.rest.contains(QChar(comment_start)))
        return Line;
    const qsizetype pos = find_address(parts.rest, Address);
    if (pos < 0 || Value == 0.0)
        return Line;
    const OldValue old = read_old_value(caller, Address, parts.rest, pos);
    return splice(parts.rest, pos + 1, free_form(old.value + Value), old.end, parts.comment);
}

QString scale_line(const char* caller, const QString& Address, double Value, const QString& Line)
{
    if (Address.isEmpty())
        return Line;
    const SplitLine parts = split_comment(Line);
    if (parts.rest.contains(QChar(comment_start)))
        return Line;
    const qsizetype pos = find_address(parts.rest, Address);
    if (pos < 0 || Value == 0.0)
        return parts.rest; // the comment stays out: scripts have always seen it so
    const OldValue old = read_old_value(caller, Address, parts.rest, pos);
    if (old.value == 0.0)
        return Line;
    const double product = round_to_four_decimals(old.value * Value);
    return splice(parts.rest, pos + 1, free_form(product), old.end, parts.comment);
}

QString Offset_S(const QString& Address, double Value, const QString& Line)
{
    return offset_line("Offset_S", Address, Value, Line);
}

QString Scale_S(const QString& Address, double Value, const QString& Line)
{
    return scale_line("Scale_S", Address, Value, Line);
}

NumberFormat split_number_format(int NumFormat)
{
    NumberFormat f;
    if (NumFormat < 100) {
        f.base = 0;
        f.decimals = -1;
    } else if (NumFormat < 200) {
        f.base = 100;
        f.decimals = 1;
    } else if (NumFormat < 300) {
        f.base = 200;
        f.decimals = 2;
    } else if (NumFormat < 400) {
        f.base = 300;
        f.decimals = 3;
    } else if (NumFormat < 900) {
        f.base = 400;
        f.decimals = 4;
    } else {
        f.base = 900;
        f.decimals = 0;
    }
    f.mode = NumFormat - f.base;
    return f;
}

QString ChangeV_S(const QString& Address, double OldValue, double NewValue, int NumFormat, const QString& S)
{
    const NumberFormat format = split_number_format(NumFormat);
    // Mode 4 searches the whole line; every other mode moves the comment to the end.
    QString line = S;
    QString held_back;
    if (format.mode != 4) {
        SplitLine parts = split_comment(S);
        line = std::move(parts.rest);
        held_back = std::move(parts.comment);
    }
    const qsizetype pos = find_address(line, Address);
    if (pos < 0 || (format.mode != 4 && line.contains(QChar(comment_start))))
        return line + held_back;

    const qsizetype from = pos + Address.size();
    const qsizetype length = value_text_length(line, from);
    const double current = evaluate_expression(QStringView(line).mid(from, length)).value;
    bool change = false;
    double written = NewValue;
    switch (format.mode) {
    case 0: change = current == OldValue; break;
    case 1: change = true; break;
    case 2: change = current < OldValue; break;
    case 3: change = current > OldValue; break;
    case 4: change = true; break;
    case 5:
        change = true;
        written = current;
        break;
    default: break;
    }
    if (!change)
        return line + held_back;

    QString text;
    if (format.decimals < 0) {
        text = free_form(written);
    } else {
        text = fixed_form(written, format.decimals);
        text.remove(u'.');
        text = trim_blanks(text);
    }
    return splice(line, from, text, from + length, held_back);
}

QString Rotate_S(double Angle, const QString& Line)
{
    if (Line.isEmpty())
        return Line;
    const SplitLine parts = split_comment(Line);
    if (parts.rest.contains(QChar(comment_start)))
        return Line;
    const QString& s = parts.rest;
    constexpr char16_t letters[4] = {u'X', u'Y', u'I', u'J'};
    qsizetype pos[4];
    for (int k = 0; k < 4; ++k)
        pos[k] = s.indexOf(QChar(letters[k]));
    // A letter only at the very start (a bare "X1.0") is not taken for a coordinate.
    if (pos[0] < 1 && pos[1] < 1 && pos[2] < 1 && pos[3] < 1)
        return s;

    // Read as GetValue_S reads them; the line has no comment left, so only its
    // blanks go.
    QVarLengthArray<char16_t, 128> stripped;
    for (const QChar c : s)
        if (c != u' ')
            stripped.append(c.unicode());
    const QStringView stripped_view(stripped.constData(), stripped.size());
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k)
        if (pos[k] >= 0)
            v[k] = word_value(stripped_view, QStringView(&letters[k], 1));
    if (Angle != 0.0) {
        turn(v[0], v[1], Angle);
        turn(v[2], v[3], Angle);
    }

    // Each present letter gets its value replaced as ReplaceValue_S does; written
    // values hold no letters, so the words can be replaced in one pass, left to right.
    // A missing X or Y is appended, without a space; I and J never are.
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [&pos](int a, int b) { return pos[a] < pos[b]; });
    QString out;
    out.reserve(s.size() + 32);
    qsizetype cursor = 0;
    for (int k : order) {
        if (pos[k] < 0)
            continue;
        const qsizetype from = pos[k] + 1;
        out.append(QStringView(s).mid(cursor, from - cursor));
        append_format_value(out, v[k]);
        cursor = from + value_text_length(s, from);
    }
    out.append(QStringView(s).mid(cursor));
    for (int k = 0; k < 2; ++k) {
        if (pos[k] < 0) {
            out.append(QChar(letters[k]));
            append_format_value(out, v[k]);
        }
    }
    out.append(parts.comment);
    return out;
}

QString FormatNumber(double Value)
{
    return format_value(Value);
}

} // namespace nc_words
