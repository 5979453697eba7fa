/*
 * Tables of plain numbers check how the app's window is placed and sized, so no display is needed.
 * Each row feeds one function and carries a label that names it when an expectation fails.
 */
#include "AppWindowRect.h"

#include <gtest/gtest.h>

namespace {

struct RectCase
{
    const char* what;
    AppWindowMetrics metrics; // mode width, mode height, work-area bottom, screen height, frame
    // Expected result in mode pixels. y counts up from the bottom edge, so a bottom taskbar raises
    // it.
    float x, y, width, height;
};

} // namespace

TEST(AppWindowRectTest, TheWindowFillsTheModeLessTheFrameAndTheTaskbar)
{
    // The taskbar is screen height less work-area bottom, scaled by mode height over screen
    // height: (1080 - 1040) * 2160 / 1080 = 80. The frame comes off both sides: 1920 - 2 * 4 =
    // 1912. Negative results become 0, as with 6 - 8.
    const RectCase cases[] = {
        {"bottom taskbar", {1920, 1080, 1040, 1080, 4}, 4, 44, 1912, 1032},
        {"top panel: the work area ends at the bottom", {1920, 1080, 1080, 1080, 4}, 4, 4, 1912, 1072},
        {"scaled metrics: 40 units are 80 pixels", {3840, 2160, 1040, 1080, 0}, 0, 80, 3840, 2080},
        {"work area below the screen: no taskbar", {1600, 900, 960, 900, 0}, 0, 0, 1600, 900},
        {"no frame, no taskbar (Xvfb)", {1600, 900, 900, 900, 0}, 0, 0, 1600, 900},
        {"screen height 0: no taskbar", {800, 600, 0, 0, 0}, 0, 0, 800, 600},
        {"frame wider than the mode: size 0", {6, 6, 6, 6, 4}, 4, 4, 0, 0},
        {"taskbar as high as the screen: height 0", {640, 480, 0, 480, 0}, 0, 480, 640, 0},
    };
    for (const RectCase& c : cases) {
        const cocos2d::Rect rect = appWindowRect(c.metrics);
        EXPECT_EQ(rect.origin.x, c.x) << c.what;
        EXPECT_EQ(rect.origin.y, c.y) << c.what;
        EXPECT_EQ(rect.size.width, c.width) << c.what;
        EXPECT_EQ(rect.size.height, c.height) << c.what;
    }
}

TEST(AppWindowRectTest, ThePhoneWindowIsThePortraitSizeOrNothingWhenItDoesNotFit)
{
    struct PhoneCase
    {
        const char* what;
        cocos2d::Size usable;
        cocos2d::Size window;
    };
    // The size is never shrunk to fit: 719 wide gives 0 by 0, not a narrower window.
    const PhoneCase cases[] = {
        {"exactly the phone screen", {720, 1280}, {720, 1280}},
        {"a tall monitor", {1440, 2560}, {720, 1280}},
        {"a landscape display", {1600, 900}, {0, 0}},
        {"one pixel too narrow", {719, 1280}, {0, 0}},
        {"one pixel too short (a panel below)", {720, 1279}, {0, 0}},
    };
    for (const PhoneCase& c : cases) {
        EXPECT_EQ(appPhoneWindowSize(c.usable), c.window) << c.what;
    }
}
