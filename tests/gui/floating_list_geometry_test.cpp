#include "gui/floating_list_geometry.h"

#include <gtest/gtest.h>

namespace {

// The machine-format and shortcut lists share these rules; the cases include the
// sizes those lists reach at 480 pixels (two formats, three and twelve shortcuts).
TEST(FloatingListSize, RowsFollowClientHeightAndCount)
{
    struct Case {
        double client_height;
        int count;
        double height;
    } const cases[] = {
        {480, 10, 420}, {480, 1, 120}, {480, 0, 120}, {480, 2, 120}, {480, 3, 180}, {480, 7, 420},
        {480, 5, 300},  {480, 12, 420}, {1080, 12, 720}, {100, 5, 0}, {30, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(floating_list_height(c.client_height, c.count), c.height) << c.client_height << " " << c.count;
}

TEST(FloatingListSize, WidthIsWidestTextTimesOnePointTwoClamped)
{
    EXPECT_EQ(floating_list_width({}), std::nullopt);
    EXPECT_EQ(floating_list_width({100, 40}), 205.5);
    EXPECT_EQ(floating_list_width({60, 75, 90}), 205.5); // "Mill", "Lathe", "Router" at 15 per letter
    EXPECT_EQ(floating_list_width({120, 250}), 300.0);
    EXPECT_EQ(floating_list_width({2000}), 402.0);
}

} // namespace
