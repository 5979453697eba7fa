/*
 * Copies the depth-test flag, on or off, onto a render command.
 */
#include "2d/ClippingProtocol.h"

#include "renderer/RenderCommand.h"

namespace cocos2d {

void ClippingProtocol::applyDepthTest(RenderCommand& command) const
{
    command.set3D(_depthTest);
}

} // namespace cocos2d
