#include "app/touch_scale.h"
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "config/touch_scale_setting.h"
#include "support/test_context.h"
#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TouchScale, FactorFollowsTheChoiceWithinWhatTheWindowHolds)
{
    struct Case {
        int percent; // 0: Auto
        QSize window;
        double factor;
    };
    const Case cases[] = {
        // Auto grows with the height past 800, up to twice the design size.
        {0, {800, 480}, 1.0},
        {0, {1280, 800}, 1.0},
        {0, {1920, 1080}, 1.35},
        {0, {2560, 1440}, 1.8},
        {0, {3840, 2160}, 2.0},
        // A tall, narrow screen: as large as its width allows.
        {0, {1080, 1920}, 1.4},
        // A chosen size, unless the window cannot hold the layout at it.
        {100, {1920, 1080}, 1.0},
        {125, {1920, 1080}, 1.25},
        {175, {1920, 1080}, 1.75},
        {200, {1920, 1080}, 2.0},
        {150, {1280, 800}, 1.5},
        {200, {1280, 800}, 1.66},
        {150, {800, 480}, 1.0},
        {200, {800, 480}, 1.0},
        // Never smaller than designed, even in a window smaller than the design.
        {0, {400, 300}, 1.0},
        {175, {400, 300}, 1.0},
        // A value from outside the menu's range is brought into it.
        {300, {3840, 2160}, 2.0},
        {50, {1920, 1080}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " % in " << c.window.width() << "x" << c.window.height());
        EXPECT_DOUBLE_EQ(touch_scale_factor(c.percent, c.window), c.factor);
    }
}

TEST(TouchScale, DesignSizesRoundToWholePixels)
{
    EXPECT_EQ(scaled(44, 1.0), 44);
    EXPECT_EQ(scaled(44, 1.35), 59);
    EXPECT_EQ(scaled(QSize(80, 44), 1.5), QSize(120, 66));
    EXPECT_EQ(scaled(QRect(16, 5, 225, 48), 2.0), QRect(32, 10, 450, 96));
}

TEST(TouchScale, TheMenuOffersAutoAndFiveSizes)
{
    EXPECT_EQ(touch_scale_steps(), (std::vector<int>{0, 100, 125, 150, 175, 200}));
    EXPECT_EQ(touch_scale_caption(0), str("Auto"));
    EXPECT_EQ(touch_scale_caption(125), str("125 %"));
}

TEST(TouchScaleSetting, HandEditedValuesRead)
{
    struct Case {
        const char* text;
        int percent;
    } const cases[] = {
        {"Auto", kTouchScaleAuto}, {"auto", kTouchScaleAuto}, {"", kTouchScaleAuto},   {"large", kTouchScaleAuto},
        {"150", 150},              {" 125 ", 125},            {"175%", 175},           {"80", 100},
        {"250", 200},              {"1.5", kTouchScaleAuto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_touch_scale(str(c.text)), c.percent);
    }
    EXPECT_EQ(touch_scale_text(kTouchScaleAuto), str("Auto"));
    EXPECT_EQ(touch_scale_text(150), str("150"));
}

// The choice is in dnc.ini as soon as it is made, and the next start reads it.
TEST(TouchScaleSetting, AChoiceIsStoredAtOnceAndReadAtStart)
{
    TestApp app;
    app.write_ini("[Harbeck]\r\nLastMachine=Mill\r\nAutoKeyboard=0\r\n[Mill]\r\nCommPort=3\r\n");
    load_global_settings(*app.ctx);
    EXPECT_EQ(app.ctx->touch_scale, kTouchScaleAuto);

    for (const int percent : {150, 200, kTouchScaleAuto, 125}) {
        SCOPED_TRACE(percent);
        choose_touch_scale(*app.ctx, percent);
        EXPECT_EQ(app.ctx->touch_scale, percent);
        EXPECT_EQ(ProfileFile(app.ctx->ini_path()).read_string(str("Harbeck"), str("TouchScale"), QString()),
                  touch_scale_text(percent));
        app.ctx->touch_scale = -1;
        load_global_settings(*app.ctx);
        EXPECT_EQ(app.ctx->touch_scale, percent);
    }
    // The other keys stay as they were.
    const ProfileFile ini(app.ctx->ini_path());
    EXPECT_EQ(ini.read_string(str("Harbeck"), str("LastMachine"), QString()), str("Mill"));
    EXPECT_EQ(ini.read_string(str("Mill"), str("CommPort"), QString()), str("3"));
}

} // namespace
