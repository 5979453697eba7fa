// RenderBackend: what actually draws the commands of a frame. The Renderer
// sorts and flushes; a backend executes. Without a backend the Renderer is the
// null renderer: it records each flushed command and draws nothing, which is
// how every test that does not look at pixels runs. The OpenGL backend plugs
// in here (Renderer::setBackend) without changing any node.
//
// Main thread only.
#pragma once

#include "math/Color.h"
#include "math/Mat4.h"

namespace cocos2d {

class RenderCommand;

class RenderBackend
{
public:
    virtual ~RenderBackend() = default;

    // Before the first pass of a frame: the whole window to the colour, depth
    // to the far plane.
    virtual void clear(const Color4F& color) {}

    // Around each camera pass of a frame: the camera's view-projection.
    virtual void beginPass(const Mat4& viewProjection) = 0;
    virtual void execute(RenderCommand* command) = 0;
    virtual void endPass() = 0;
};

} // namespace cocos2d
