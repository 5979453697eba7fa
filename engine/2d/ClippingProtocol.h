// ClippingProtocol: the clipping part that the imaging nodes carry beside
// their node base. The depth-test flag marks the node's render commands 3D,
// so they are depth-tested against each other in the 3D queue.
// beginScissor/endScissor bracket a node's commands; the clip itself is the
// rectangle the renderer stamps on each command when it is queued (the
// enclosing layouts push it), so they have nothing left to do.
//
// A mix-in without a Ref of its own; main thread only.
#pragma once

namespace cocos2d {

class RenderCommand;
class Renderer;

class ClippingProtocol
{
public:
    virtual ~ClippingProtocol() = default;

    void setDepthTest(bool depthTest) { _depthTest = depthTest; }
    bool getDepthTest() const { return _depthTest; }
    // Marks the command 3D exactly when the depth test is on.
    void applyDepthTest(RenderCommand& command) const;

    void beginScissor(Renderer* renderer) {}
    void endScissor(Renderer* renderer) {}

private:
    bool _depthTest = false;
};

} // namespace cocos2d
