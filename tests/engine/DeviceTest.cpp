/*
 * Checks what Device reports about the system, the DPI and the primary display. The DPI comes from
 * a value set in code, then from the environment, then from a default of 96. Display bounds given
 * in the environment are parsed strictly, and a bad value makes the call fail with a log message.
 */
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "platform/Device.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

using namespace cocos2d;
using testing_support::ScopedEnvironment;

TEST(DeviceTest, DeviceInfoIsLinuxReleaseMachine)
{
    struct utsname names;
    // The expected text is built from the same system call, so the test fits any Linux machine.
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(Device::getDeviceInfo(), std::string("Linux ") + names.release + " " + names.machine);
}

TEST(DeviceTest, DpiDefaultsTo96AndCanBeOverridden)
{
    ScopedEnvironment environment;
    environment.set("GLENARCH_DPI", nullptr);
    EXPECT_EQ(Device::getDPI(), 96);

    environment.set("GLENARCH_DPI", "144");
    EXPECT_EQ(Device::getDPI(), 144);

    Device::setDPI(120); // a setter wins over the environment
    EXPECT_EQ(Device::getDPI(), 120);
    // Zero drops the override and the environment's 144 counts again; otherwise 120 would hide the
    // bad values tried below.
    Device::setDPI(0);
    EXPECT_EQ(Device::getDPI(), 144);

    testing_support::LogCapture capture;
    for (const char* bad : {"abc", "96dpi", "-5", "0", ""}) {
        environment.set("GLENARCH_DPI", bad);
        EXPECT_EQ(Device::getDPI(), 96) << "GLENARCH_DPI=\"" << bad << "\"";
    }
    EXPECT_TRUE(capture.contains("GLENARCH_DPI=\"abc\""));
}

TEST(DeviceTest, ThePrimaryDisplayComesFromTheEnvironmentWhenSet)
{
    struct Case
    {
        const char* display;
        const char* usable;
        bool ok;
        Size mode;
        Rect area;
    };
    // Without a usable area the whole mode is usable. Otherwise its four numbers are x, y, width
    // and height: a bar of 32 at the top of 1440 leaves 1408. The failing rows have no numbers, a
    // zero height and an area of only three numbers.
    const Case cases[] = {
        {"1920x1080", nullptr, true, Size(1920, 1080), Rect(0, 0, 1920, 1080)},
        {"1920x1080", "0,0,1920,1040", true, Size(1920, 1080), Rect(0, 0, 1920, 1040)},
        {"2560x1440", "0,32,2560,1408", true, Size(2560, 1440), Rect(0, 32, 2560, 1408)},
        {"wide", nullptr, false, Size(), Rect()},
        {"1920x0", nullptr, false, Size(), Rect()},
        {"1920x1080", "0,0,1920", false, Size(), Rect()},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("GLENARCH_DISPLAY", c.display);
        environment.set("GLENARCH_DISPLAY_USABLE", c.usable);
        // A new capture for each case, so a message from an earlier failure cannot satisfy this
        // one.
        testing_support::LogCapture log;
        Device::DisplayBounds bounds;
        EXPECT_EQ(Device::getPrimaryDisplay(bounds), c.ok) << c.display;
        if (c.ok) {
            EXPECT_EQ(bounds.mode, c.mode) << c.display;
            EXPECT_TRUE(bounds.usable.equals(c.area)) << c.display;
        } else {
            EXPECT_TRUE(log.contains("GLENARCH_DISPLAY")) << c.display;
        }
    }
}

TEST(DeviceTest, TheOffscreenDisplayAnswersWithAPositiveMode)
{
    ScopedEnvironment environment;
    // With the variable unset SDL's offscreen driver answers. Its mode is not fixed here, so only
    // positive sizes and their relation are checked.
    environment.set("GLENARCH_DISPLAY", nullptr);
    environment.set("SDL_VIDEODRIVER", "offscreen");
    Device::DisplayBounds bounds;
    ASSERT_TRUE(Device::getPrimaryDisplay(bounds));
    EXPECT_GT(bounds.mode.width, 0);
    EXPECT_GT(bounds.mode.height, 0);
    EXPECT_LE(bounds.usable.size.width, bounds.mode.width);
}
