/*
 * Starts SDL's video subsystem unless it already runs, and hands back SDL's reason on failure.
 */
#include "platform/SdlVideo.h"

#include <SDL2/SDL.h>

namespace cocos2d {

bool SdlVideo::start(std::string& why)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    return true;
}

} // namespace cocos2d
