#pragma once
#include <QPoint>
#include <QSize>
#include <vector>

// The transfer buttons' bar: the buttons flow from the right edge leftwards, 10 apart,
// inside a padding of 10 on the left and the top, and wrap to a new row when the next
// one would cross the left padding. The first button (Reset) is rightmost.
struct ButtonBarLayout {
    std::vector<QPoint> positions; // top-left of each button, in flow order
    int rows = 0;
};

inline constexpr int kBarPadding = 10;
inline constexpr int kBarGap = 10;

ButtonBarLayout flow_buttons(int bar_width, int count, QSize button);

// The bar's height: 1.5 button heights when all buttons share one row, 2.6 when they
// wrapped (60 and 104 with 40-pixel buttons).
int button_bar_height(int button_height, int rows);
