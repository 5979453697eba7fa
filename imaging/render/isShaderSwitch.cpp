/*
 * Keeps one process-wide decision: reset reads the environment for a mode and turns the switch on,
 * and reportFrameTime can turn it off once.
 */
#include "isShaderSwitch.h"

#include <cstdlib>
#include <cstring>

namespace isImageSDK {

isShaderSwitch* isShaderSwitch::getInstance()
{
    static isShaderSwitch instance;
    return &instance;
}

isShaderSwitch::isShaderSwitch()
{
    reset();
}

void isShaderSwitch::reset()
{
    const char* pinned = std::getenv(kEnvironmentKey);
    // The match is exact: "GPU" or an unset variable ends in AUTOMATIC.
    if (pinned != nullptr && std::strcmp(pinned, "gpu") == 0) {
        reset(Mode::PINNED_GPU);
    } else if (pinned != nullptr && std::strcmp(pinned, "cpu") == 0) {
        reset(Mode::PINNED_CPU);
    } else {
        reset(Mode::AUTOMATIC);
    }
}

void isShaderSwitch::reset(Mode mode)
{
    _mode = mode;
    _on = true;
}

bool isShaderSwitch::reportFrameTime(float seconds)
{
    // Written negated so that a NaN time counts as not slow.
    if (_mode != Mode::AUTOMATIC || !_on || !(seconds > kSlowFrameSeconds)) {
        return false;
    }
    _on = false;
    return true;
}

} // namespace isImageSDK
