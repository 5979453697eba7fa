// Device: facts about the machine the application runs on.
//
// Static operations; any thread may call them.
#pragma once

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

private:
    Device() = delete;
};

} // namespace cocos2d
