// SdlVideo: starts SDL's video subsystem once for the process. It stays
// started: stopping it unloads the GL driver, and drivers do not free all
// they allocated, so each window after the first would lose memory.
//
// Main thread only (SDL's video calls are).
#pragma once

#include <string>

namespace cocos2d {

class SdlVideo
{
public:
    // True when video runs; false with SDL's reason.
    static bool start(std::string& why);

private:
    SdlVideo() = delete;
};

} // namespace cocos2d
