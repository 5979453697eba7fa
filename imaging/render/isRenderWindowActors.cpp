#include "isRenderWindowActors.h"

namespace isImageSDK {

namespace {

// Set once at start-up by the viewer layer, read by every window's init:
// both on the main loop.
isRenderWindowActors::Maker& maker()
{
    static isRenderWindowActors::Maker installed;
    return installed;
}

} // namespace

void isRenderWindowActors::setMaker(const Maker& newMaker)
{
    maker() = newMaker;
}

isRenderWindowActors* isRenderWindowActors::make()
{
    return maker() ? maker()() : nullptr;
}

} // namespace isImageSDK
