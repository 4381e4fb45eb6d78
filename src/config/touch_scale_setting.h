#pragma once
#include <QString>

// "TouchScale" of the global section: how large the window draws its controls.
// "Auto" follows the window's size; a percentage from 100 to 200 is fixed.
inline constexpr int kTouchScaleAuto = 0;
inline constexpr int kTouchScaleMin = 100;
inline constexpr int kTouchScaleMax = 200;

// A hand-edited value: "Auto" (any case), a missing or unreadable one read as Auto; a
// percentage outside 100..200 is brought into it.
int parse_touch_scale(const QString& text);
// The value as the file keeps it: "Auto" or the percentage.
QString touch_scale_text(int percent);
