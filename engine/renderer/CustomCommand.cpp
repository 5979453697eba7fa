/*
 * Passes both init forms to initBase, the short one with the identity matrix and flags 0.
 */
#include "renderer/CustomCommand.h"

namespace cocos2d {

void CustomCommand::init(float globalOrder, const Mat4& modelView, uint32_t flags)
{
    initBase(globalOrder, modelView, flags);
}

void CustomCommand::init(float globalOrder)
{
    initBase(globalOrder, Mat4::IDENTITY, 0);
}

} // namespace cocos2d
