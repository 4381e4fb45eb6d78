/*
 * Turns a display-size choice and the window's size into one scale factor, then scales design
 * pixel values by it. touch_scale_factor combines the wanted size with the room the 768 x 480
 * design leaves, and clamps and truncates the result. The scaled overloads apply that factor to
 * ints, sizes and rects.
 */
#include "app/touch_scale.h"

#include "config/settings_store.h"
#include "config/touch_scale_setting.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDesignWidth = 768;
constexpr double kDesignHeight = 480;
constexpr double kAutoHeight = 800;
constexpr double kLargest = 2.0;

} // namespace

const std::vector<int>& touch_scale_steps()
{
    // Built once on first use; Auto comes first.
    static const std::vector<int> steps{kTouchScaleAuto, 100, 125, 150, 175, 200};
    return steps;
}

QString touch_scale_caption(int percent)
{
    if (percent == kTouchScaleAuto)
        return QStringLiteral("Auto");
    return QStringLiteral("%1 %").arg(percent);
}

double touch_scale_factor(int percent, QSize window)
{
    // Auto in 1280 x 1024: wanted 1.28, room min(1.67, 2.13), factor 1.28. A 200 % choice in 1024
    // x 600 gives room min(1.33, 1.25), so 1.25.
    const double wanted = percent == kTouchScaleAuto
                              ? std::clamp(window.height() / kAutoHeight, 1.0, kLargest)
                              : std::clamp(percent, kTouchScaleMin, kTouchScaleMax) / 100.0;
    const double room = std::min(window.width() / kDesignWidth, window.height() / kDesignHeight);
    // A window smaller than 768 x 480 gives room below 1, but the factor is still clamped up to 1.
    const double factor = std::clamp(std::min(wanted, room), 1.0, kLargest);
    // Whole hundredths, so that a window a pixel larger does not redraw every control.
    return std::floor(factor * 100 + 1e-9) / 100;
}

int scaled(int design, double factor)
{
    // std::lround rounds halves away from zero, e.g. 5 * 1.25 = 6.25 gives 6 and 6 * 1.25 = 7.5
    // gives 8.
    return static_cast<int>(std::lround(design * factor));
}

QSize scaled(QSize design, double factor)
{
    return QSize(scaled(design.width(), factor), scaled(design.height(), factor));
}

QRect scaled(QRect design, double factor)
{
    // Each coordinate is rounded on its own, so the right edge can differ by a pixel from scaling
    // x + width.
    return QRect(scaled(design.x(), factor), scaled(design.y(), factor), scaled(design.width(), factor),
                 scaled(design.height(), factor));
}

void choose_touch_scale(ConfigContext& ctx, int percent)
{
    store_touch_scale(ctx, percent);
}
