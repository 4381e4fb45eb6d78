#pragma once
#include <QStringView>

// Short arithmetic texts as NC words and settings fields carry them: numbers, + - * / ^,
// unary minus, parentheses and twelve upper-case functions (trigonometry in degrees).
// The evaluator never throws; it answers with a value and a status code. All its state
// lives in the call, so it may be used from anywhere, also re-entrantly.

namespace eval_status {
constexpr int syntax_error = 0;
constexpr int evaluated = 1;
constexpr int evaluated_mul_div = 2;    // evaluated; the text held "*" or "/"
constexpr int math_error = 5;           // math error, no "*" or "/" read
constexpr int math_error_mul_div = 6;   // math error, "*" or "/" read
constexpr int empty_text = 9;
} // namespace eval_status

struct ExpressionValue {
    double value = 0.0;
    int status = eval_status::empty_text;
};

// Value and status of the text; the value is 0 for every status other than 1 and 2.
ExpressionValue evaluate_expression(QStringView text);

// The value alone, for callers that only need a number (0 when the text cannot be read).
double evaluate_text(QStringView text);
