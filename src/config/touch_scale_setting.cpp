/*
 * Converts the TouchScale value between the file's text and a percentage, with 0 standing for
 * Auto.
 */
#include "config/touch_scale_setting.h"

#include <algorithm>

int parse_touch_scale(const QString& text)
{
    QString value = text.trimmed();
    if (value.endsWith(u'%'))
        value = value.chopped(1).trimmed();
    bool ok = false;
    const int percent = value.toInt(&ok);
    if (!ok)
        return kTouchScaleAuto;
    // For example, "250 %" loses its sign and reads as 200, while "Auto" or "abc" fails toInt and
    // gives Auto.
    return std::clamp(percent, kTouchScaleMin, kTouchScaleMax);
}

QString touch_scale_text(int percent)
{
    if (percent == kTouchScaleAuto)
        return QStringLiteral("Auto");
    return QString::number(std::clamp(percent, kTouchScaleMin, kTouchScaleMax));
}
