/*
 * Places the transfer buttons right to left in rows and sizes the bar to the number of rows.
 */
#include "app/button_bar_layout.h"

#include <cmath>

ButtonBarLayout flow_buttons(int bar_width, int count, QSize button)
{
    ButtonBarLayout out;
    if (count <= 0)
        return out;
    out.rows = 1;
    int right = bar_width;
    int y = kBarPadding;
    for (int i = 0; i < count; ++i) {
        // With a bar 300 wide and buttons 80 wide, x comes out as 220, 130 and 40; a fourth would
        // sit at -50, so it opens row two at y = 10 + height + 10.
        int x = right - button.width();
        // A row holds at least one button, however narrow the bar.
        if (x < kBarPadding && right != bar_width) {
            ++out.rows;
            y += button.height() + kBarGap;
            right = bar_width;
            x = right - button.width();
        }
        out.positions.emplace_back(x, y);
        right = x - kBarGap;
    }
    return out;
}

int button_bar_height(int button_height, int rows)
{
    return static_cast<int>(std::lround(button_height * (rows <= 1 ? 1.5 : 2.6)));
}
