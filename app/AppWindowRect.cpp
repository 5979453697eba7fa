/*
 * Turns display measurements into window sizes; subtraction stops at zero, so a taskbar and frames
 * larger than the mode give an empty window.
 */
#include "AppWindowRect.h"

namespace {

uint32_t lessOrZero(uint64_t value, uint64_t taken)
{
    return value > taken ? static_cast<uint32_t>(value - taken) : 0;
}

} // namespace

cocos2d::Rect appWindowRect(const AppWindowMetrics& metrics)
{
    uint64_t taskbar = 0;
    if (metrics.screenHeight > 0 && metrics.workAreaBottom < metrics.screenHeight) {
        // Multiplied in 64 bits before dividing, so rounding drops less than a pixel: 40 units
        // below the work area on a 1080-unit screen in a 2160-pixel mode give 80.
        taskbar = static_cast<uint64_t>(metrics.screenHeight - metrics.workAreaBottom) * metrics.modeHeight /
                  metrics.screenHeight;
    }
    const uint64_t frames = 2ull * metrics.frameWidth;
    return cocos2d::Rect(static_cast<float>(metrics.frameWidth), static_cast<float>(metrics.frameWidth + taskbar),
                         static_cast<float>(lessOrZero(metrics.modeWidth, frames)),
                         static_cast<float>(lessOrZero(metrics.modeHeight, frames + taskbar)));
}

cocos2d::Size appPhoneWindowSize(const cocos2d::Size& usable)
{
    if (usable.width < kPhoneWindowWidth || usable.height < kPhoneWindowHeight) {
        return cocos2d::Size::ZERO;
    }
    return cocos2d::Size(kPhoneWindowWidth, kPhoneWindowHeight);
}
