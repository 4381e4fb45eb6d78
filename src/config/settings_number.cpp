#include "config/settings_number.h"

// Whole and decimal numbers only for now; arithmetic texts read as 0.
double evaluate_setting_text(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}
