// Device: facts about the machine the application runs on.
//
// Static operations; any thread may call them, except getPrimaryDisplay,
// which asks the display server and belongs to the main thread.
#pragma once

#include "math/Rect.h"
#include "math/Size.h"

#include <string>

namespace cocos2d {

class Device
{
public:
    // Screen dots per inch: the value given to setDPI(), else the
    // environment variable GLENARCH_DPI, else 96.
    static int getDPI();
    // A positive value overrides the DPI; 0 removes the override.
    static void setDPI(int dpi);

    // "Linux <kernel release> <machine>", e.g. "Linux 6.1.0-18-amd64 x86_64".
    static std::string getDeviceInfo();

    // The primary display: its current mode, and the part of it that
    // windows may use (panels and docks left out), in screen pixels from the
    // top-left corner of the desktop.
    struct DisplayBounds
    {
        Size mode;
        Rect usable;
    };
    // GLENARCH_DISPLAY="WIDTHxHEIGHT" stands for the display, and with it
    // GLENARCH_DISPLAY_USABLE="X,Y,WIDTH,HEIGHT" for the usable part (else
    // all of it), so tests need no display. False (logged with the reason)
    // when neither the variables nor the display server answer.
    static bool getPrimaryDisplay(DisplayBounds& bounds);

private:
    Device() = delete;
};

} // namespace cocos2d
