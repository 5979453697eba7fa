#include "Device.h"

#include "base/Console.h"

#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cocos2d {

namespace {

constexpr int kDefaultDPI = 96;
constexpr const char* kDPIVariable = "GLENARCH_DPI";

std::atomic<int> s_dpiOverride{0};

} // namespace

int Device::getDPI()
{
    const int overridden = s_dpiOverride.load();
    if (overridden > 0) {
        return overridden;
    }
    if (const char* text = std::getenv(kDPIVariable)) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && value > 0 && value <= 10000) {
            return static_cast<int>(value);
        }
        log("Device::getDPI: %s=\"%s\" is not a DPI between 1 and 10000; using %d", kDPIVariable, text,
            kDefaultDPI);
    }
    return kDefaultDPI;
}

void Device::setDPI(int dpi)
{
    s_dpiOverride.store(dpi > 0 ? dpi : 0);
}

std::string Device::getDeviceInfo()
{
    struct utsname names;
    if (uname(&names) != 0) {
        log("Device::getDeviceInfo: uname failed: %s", std::strerror(errno));
        return "Linux";
    }
    return std::string("Linux ") + names.release + " " + names.machine;
}

} // namespace cocos2d
