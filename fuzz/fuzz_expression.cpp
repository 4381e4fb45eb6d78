// The expression evaluator on arbitrary texts: it never throws, its status is one of
// the six it documents, and only an evaluated text carries a value (a finite one).
#include "fuzz_support.h"

#include "base/expression_evaluator.h"

#include <cmath>

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // Any UTF-16 text, unpaired surrogates included, as a script may hand one over.
    QString text;
    text.resize(static_cast<qsizetype>(size / 2));
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    // And the same bytes one character each, so short ASCII formulas are easy to reach.
    const QString narrow = QString::fromLatin1(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));

    for (const QString& t : {text, narrow}) {
        ExpressionValue r{};
        try {
            r = evaluate_expression(t);
        } catch (...) {
            FUZZ_CHECK(!"evaluate_expression threw");
        }
        using namespace eval_status;
        FUZZ_CHECK(r.status == syntax_error || r.status == evaluated || r.status == evaluated_mul_div
                   || r.status == math_error || r.status == math_error_mul_div || r.status == empty_text);
        if (r.status == evaluated || r.status == evaluated_mul_div)
            FUZZ_CHECK(std::isfinite(r.value));
        else
            FUZZ_CHECK(r.value == 0.0);
        FUZZ_CHECK(evaluate_text(t) == r.value);
        // Blanks are removed before anything is read, wherever they stand.
        QString spaced = t;
        spaced.insert(spaced.size() / 2, u' ');
        const ExpressionValue s = evaluate_expression(spaced);
        FUZZ_CHECK(s.status == r.status);
        FUZZ_CHECK(s.value == r.value || (std::isnan(s.value) && std::isnan(r.value)));
    }
    return 0;
}
