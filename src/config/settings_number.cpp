#include "config/settings_number.h"
#include "base/expression_evaluator.h"

// The one place where settings texts meet the evaluator: "2*5" in the delay field is 10,
// and a text it cannot read is 0.
double evaluate_setting_text(const QString& text)
{
    return evaluate_text(text);
}
