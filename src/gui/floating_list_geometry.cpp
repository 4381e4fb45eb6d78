/*
 * Sizes a floating list: its width from the widest measured text, its row count from what fits in
 * the client height.
 */
#include "gui/floating_list_geometry.h"

#include <algorithm>
#include <cmath>

std::optional<double> floating_list_width(const std::vector<double>& measured_widths)
{
    if (measured_widths.empty())
        return std::nullopt;
    const double widest = *std::max_element(measured_widths.begin(), measured_widths.end()) * 1.2;
    return std::clamp(widest, 205.5, 402.0);
}

int floating_list_rows(double client_height, int count)
{
    const int fit = static_cast<int>(std::trunc(client_height / kFloatingListItemHeight - 1));
    // A client height of 480 fits 7 rows; a count of 0 still asks for 2, so 2 rows.
    return std::max(0, std::min(fit, std::max(count, 2)));
}
