#include "renderer/RenderCommand.h"

namespace cocos2d {

void RenderCommand::initBase(float globalOrder, const Mat4& modelView, uint32_t flags)
{
    _globalOrder = globalOrder;
    _modelView = modelView;
    // Eye-space z of the command's origin: what 3D sorting compares.
    _depth = modelView.m[14];
}

} // namespace cocos2d
