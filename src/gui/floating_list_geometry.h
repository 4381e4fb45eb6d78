#pragma once
#include <optional>
#include <vector>

// Sizing of the floating lists (machine formats, directory shortcuts), rows 60 high.
inline constexpr double kFloatingListItemHeight = 60;
// The widest measured text times 1.2, kept within 205.5..402; nothing for an empty list.
std::optional<double> floating_list_width(const std::vector<double>& measured_widths);
// The smaller of Trunc(client height / 60 - 1) and the larger of (count, 2), never below 0.
int floating_list_rows(double client_height, int count);
inline double floating_list_height(double client_height, int count)
{
    return floating_list_rows(client_height, count) * kFloatingListItemHeight;
}
