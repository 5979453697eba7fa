// AppWindowRect: where the main window goes on the primary display. The
// window fills the display's current mode less a sizing frame on every side
// and less the part of the screen below the work area (a bottom taskbar),
// measured in system-metric units and scaled to the mode's pixels. The phone
// window is a fixed portrait size instead.
//
// A pure function: any thread.
#pragma once

#include "math/Rect.h"
#include "math/Size.h"

#include <cstdint>

struct AppWindowMetrics
{
    uint32_t modeWidth = 0;      // the display's current mode, pixels
    uint32_t modeHeight = 0;
    uint32_t workAreaBottom = 0; // bottom edge of the usable area, system-metric units
    uint32_t screenHeight = 0;   // the screen's height, system-metric units
    uint32_t frameWidth = 0;     // the sizing frame around the window
};

// x = frame, y = frame + taskbar, width = mode width - 2 frame, height =
// mode height - 2 frame - taskbar. A work area reaching below the screen (or
// a screen height of 0) means no taskbar, and a frame wider than the mode
// leaves a size of 0, never a negative or wrapped one.
cocos2d::Rect appWindowRect(const AppWindowMetrics& metrics);

// The phone layouts are drawn for this size, and the window takes it one to
// one: panes, captures and touches are not scaled.
constexpr float kPhoneWindowWidth = 720.0f;
constexpr float kPhoneWindowHeight = 1280.0f;

// The phone window's size when the usable area holds it; zero when it does
// not, because a smaller window would cut the screens off.
cocos2d::Size appPhoneWindowSize(const cocos2d::Size& usable);
