/*
 * Answers questions about the machine, letting environment variables stand in for what would
 * otherwise be fixed or asked of SDL. The DPI comes from an atomic override, then the variable,
 * then a constant; the screen itself is not asked. The display comes from the variables when
 * GLENARCH_DISPLAY is set, else from SDL. A malformed display variable fails the call instead of
 * falling back to the real screen, whereas a malformed DPI falls back to the constant.
 */
#include "Device.h"

#include "base/Console.h"
#include "platform/SdlVideo.h"

#include <SDL2/SDL.h>

#include <sys/utsname.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace cocos2d {

namespace {

constexpr int kDefaultDPI = 96;
constexpr const char* kDPIVariable = "GLENARCH_DPI";

constexpr const char* kDisplayVariable = "GLENARCH_DISPLAY";
constexpr const char* kUsableVariable = "GLENARCH_DISPLAY_USABLE";

// 0 means no override. Atomic, since one thread may set it while another reads it.
std::atomic<int> s_dpiOverride{0};

// "WxH" with positive sides.
bool parseMode(const char* text, Size& mode)
{
    int width = 0;
    int height = 0;
    char tail = 0;
    // The extra %c catches trailing text: "1920x1080" fills two fields and passes, "1920x1080p"
    // fills three and is refused.
    if (std::sscanf(text, "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 || height <= 0) {
        return false;
    }
    mode = Size(static_cast<float>(width), static_cast<float>(height));
    return true;
}

// "X,Y,W,H" with positive sides.
bool parseRect(const char* text, Rect& rect)
{
    int x = 0, y = 0, width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &x, &y, &width, &height, &tail) != 4 || width <= 0 || height <= 0) {
        return false;
    }
    rect = Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
    return true;
}

} // namespace

int Device::getDPI()
{
    const int overridden = s_dpiOverride.load();
    if (overridden > 0) {
        return overridden;
    }
    if (const char* text = std::getenv(kDPIVariable)) {
        char* end = nullptr;
        // strtol reports overflow through errno and does not reset it, so a value left by an
        // earlier call must be cleared first.
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        // The two tests on end refuse a text without digits and one with a tail, such as "96dpi".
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

bool Device::getPrimaryDisplay(DisplayBounds& bounds)
{
    if (const char* display = std::getenv(kDisplayVariable)) {
        if (!parseMode(display, bounds.mode)) {
            log("Device::getPrimaryDisplay: %s=\"%s\" is not WIDTHxHEIGHT", kDisplayVariable, display);
            return false;
        }
        // The whole screen is the default; parseRect replaces it only when its text is valid.
        bounds.usable = Rect(Vec2::ZERO, bounds.mode);
        const char* usable = std::getenv(kUsableVariable);
        if (usable != nullptr && !parseRect(usable, bounds.usable)) {
            log("Device::getPrimaryDisplay: %s=\"%s\" is not X,Y,WIDTH,HEIGHT", kUsableVariable, usable);
            return false;
        }
        return true;
    }
    std::string why;
    // SDL's video must be running before the two display queries below can answer.
    if (!SdlVideo::start(why)) {
        log("Device::getPrimaryDisplay: cannot reach the display: %s", why.c_str());
        return false;
    }
    SDL_DisplayMode mode;
    SDL_Rect usable;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        log("Device::getPrimaryDisplay: cannot read the primary display: %s", SDL_GetError());
        return false;
    }
    bounds.mode = Size(static_cast<float>(mode.w), static_cast<float>(mode.h));
    bounds.usable = Rect(static_cast<float>(usable.x), static_cast<float>(usable.y), static_cast<float>(usable.w),
                         static_cast<float>(usable.h));
    return true;
}

} // namespace cocos2d
