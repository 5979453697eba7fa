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
    Device::setDPI(0);
    EXPECT_EQ(Device::getDPI(), 144);

    testing_support::LogCapture capture;
    for (const char* bad : {"abc", "96dpi", "-5", "0", ""}) {
        environment.set("GLENARCH_DPI", bad);
        EXPECT_EQ(Device::getDPI(), 96) << "GLENARCH_DPI=\"" << bad << "\"";
    }
    EXPECT_TRUE(capture.contains("GLENARCH_DPI=\"abc\""));
}
