// The string forms of the NC word operations on arbitrary lines, addresses and numbers:
// nothing crashes, and the only error any of them raises is ScriptConversionError
// (and that only from Offset_S and Scale_S).
#include "fuzz_support.h"

#include "script/nc_word_format.h"
#include "script/nc_word_strings.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace nc_words;

// Doubles the way scripts pass them: usually ordinary NC values, sometimes anything at
// all (a script's 1/0 is an infinity).
double fuzz_number(FuzzedDataProvider& data)
{
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return data.ConsumeIntegralInRange(-100000, 100000) / 1000.0;
    case 1:
        return data.ConsumeFloatingPoint<double>();
    case 2: {
        const uint64_t bits = data.ConsumeIntegral<uint64_t>();
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    default: {
        constexpr double special[] = {0.0, -0.0, 0.5, -2.5, 1e15, 1e16, 1e-5, 1e-6, 200000.0, 200001.0,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
        return data.PickValueInArray(special);
    }
    }
}

// Offset_S and Scale_S may refuse a value text; nothing else may throw anything.
template <typename F>
void may_refuse(F&& call)
{
    try {
        call();
    } catch (const ScriptConversionError&) {
    }
}

// Rotating by 0 turns nothing: each of X, Y, I and J that occurs is written back with
// ReplaceValue_S, one after the other; a missing X or Y is appended.
QString rotate_by_zero(const QString& line)
{
    if (line.isEmpty())
        return line;
    const QString rest = StripComment_S(line);
    if (rest.contains(u'('))
        return line;
    const QString letters[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("I"), QStringLiteral("J")};
    bool after_first = false;
    for (const QString& l : letters)
        after_first = after_first || rest.indexOf(l) >= 1;
    if (!after_first)
        return rest;
    double v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = rest.contains(letters[k]) ? GetValue_S(letters[k], rest) : 0.0;
    QString out = rest;
    for (int k = 0; k < 2; ++k)
        if (rest.contains(letters[k]))
            out = ReplaceValue_S(letters[k], v[k], out);
    for (int k = 0; k < 2; ++k)
        if (!rest.contains(letters[k]))
            out += letters[k] + FormatNumber(v[k]);
    for (int k = 2; k < 4; ++k)
        if (rest.contains(letters[k]))
            out = ReplaceValue_S(letters[k], v[k], out);
    return out + GetComment_S(line);
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString address = fuzz_text(data, 4);
    const QString text = fuzz_text(data, 32);
    const double a = fuzz_number(data);
    const double b = fuzz_number(data);
    const int num_format = data.ConsumeBool() ? data.ConsumeIntegralInRange(-10, 1000) : data.ConsumeIntegral<int>();
    const QString line = fuzz_text(data, 4096);

    try {
        const double v = GetValue_S(address, line);
        FUZZ_CHECK(!std::isnan(v));
        HasAddress_S(address, line);
        const QString comment = GetComment_S(line);
        const QString stripped = StripComment_S(line);
        FUZZ_CHECK(stripped.size() + comment.size() == line.size());
        StripSpaces_S(line);
        AddSpaces_S(line);
        FUZZ_CHECK(Front_S(text, line) == text + line);
        FUZZ_CHECK(Rear_S(text, line) == line + text);
        Remove_S(address, line);
        ReplaceValue_S(address, a, line);
        may_refuse([&] { Offset_S(address, a, line); });
        may_refuse([&] { Scale_S(address, a, line); });
        ChangeV_S(address, a, b, num_format, line);
        Rotate_S(a, line);
        FUZZ_CHECK_TEXT(Rotate_S(0.0, line), rotate_by_zero(line));
        FormatNumber(a);
        free_form(a);
        fixed_form(a, data.ConsumeIntegralInRange(0, 4));
        double plain = 0.0;
        read_plain_decimal(text, plain);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        FUZZ_CHECK(!"an NC word operation threw something other than ScriptConversionError");
    } catch (...) {
        FUZZ_CHECK(!"an NC word operation threw a non-standard exception");
    }
    return 0;
}
