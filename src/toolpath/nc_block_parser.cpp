#include "toolpath/nc_block_parser.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads a number as NC words write it: an optional sign, digits, an optional point
// and more digits ("-.5", "10.", "0100"). Returns false when there is none at `i`.
bool read_number(std::string_view s, std::size_t& i, NcWord& w)
{
    std::size_t j = i;
    while (j < s.size() && is_blank(s[j]))
        ++j;
    bool negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
        negative = s[j] == '-';
        ++j;
    }
    double whole = 0;
    int digits = 0;
    while (j < s.size() && is_digit(s[j])) {
        whole = whole * 10 + (s[j] - '0');
        ++digits;
        ++j;
    }
    double fraction = 0;
    int fraction_digits = 0;
    bool point = false;
    if (j < s.size() && s[j] == '.') {
        point = true;
        ++j;
        double scale = 0.1;
        while (j < s.size() && is_digit(s[j])) {
            fraction += (s[j] - '0') * scale;
            scale *= 0.1;
            ++fraction_digits;
            ++j;
        }
    }
    // Past a billion no NC word means anything; a longer run of digits is text.
    if ((digits == 0 && fraction_digits == 0) || whole > 1e9)
        return false;
    w.value = negative ? -(whole + fraction) : whole + fraction;
    w.digits = static_cast<std::uint8_t>(digits > 255 ? 255 : digits);
    w.has_point = point;
    i = j;
    return true;
}

} // namespace

const NcWord* NcBlock::find(char letter) const
{
    for (int k = count - 1; k >= 0; --k)
        if (words[k].letter == letter)
            return &words[k];
    return nullptr;
}

void parse_nc_block(std::string_view s, NcBlock& b)
{
    b.count = 0;
    b.block_delete = false;
    b.evaluable = true;
    b.n_number = -1;
    b.program_number = -1;
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i]))
        ++i;
    if (i < s.size() && s[i] == '/') {
        b.block_delete = true;
        ++i;
        // "/2" picks one of several block-delete switches.
        while (i < s.size() && is_digit(s[i]))
            ++i;
    }
    while (i < s.size()) {
        const char c = s[i];
        if (is_blank(c) || c == '%') {
            ++i;
            continue;
        }
        if (c == '(') {
            const std::size_t close = s.find(')', i);
            if (close == std::string_view::npos)
                return;
            i = close + 1;
            continue;
        }
        if (c == ';')
            return;
        const char letter = upper(c);
        if (c == ':')
            ; // the program number's other spelling
        else if (letter < 'A' || letter > 'Z') {
            b.evaluable = false; // "#100=", "[", "=", "*" and the like
            return;
        }
        ++i;
        NcWord w;
        w.letter = c == ':' ? 'O' : letter;
        if (!read_number(s, i, w)) {
            // A letter without a number: a macro word (IF, GOTO, #), or a typo.
            b.evaluable = false;
            return;
        }
        if (w.letter == 'N') {
            if (b.n_number < 0)
                b.n_number = static_cast<long long>(w.value < 0 ? -w.value : w.value);
            continue;
        }
        if (w.letter == 'O') {
            b.program_number = static_cast<int>(w.value < 0 ? 0 : (w.value > 1e9 ? 1e9 : w.value));
            continue;
        }
        if (b.count == NcBlock::max_words) {
            b.evaluable = false;
            return;
        }
        b.words[b.count++] = w;
    }
}
