// RenderCommand: one unit of drawing that a node hands to the Renderer while
// it is visited. The command is owned by the node that queues it (usually a
// member) and must stay alive until the renderer has flushed the frame.
//
// Main thread only.
#pragma once

#include "math/Mat4.h"
#include "math/Rect.h"

#include <cstdint>

namespace cocos2d {

class RenderCommand
{
public:
    enum class Type : int
    {
        UNKNOWN = 0,
        TRIANGLES = 1,
        CUSTOM = 2,
    };

    virtual ~RenderCommand() = default;

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    // 3D commands with global z 0 are drawn in their own queue, after the
    // negative global z queue and before the rest.
    bool is3D() const { return _is3D; }
    void set3D(bool is3D) { _is3D = is3D; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    // Depth of the command's origin in eye space, for sorting 3D commands.
    float getDepth() const { return _depth; }
    const Mat4& getModelView() const { return _modelView; }

    // The node that queued the command; not owned. Lets recorded frames be
    // read back by node.
    const void* getOwner() const { return _owner; }
    void setOwner(const void* owner) { _owner = owner; }

    // The clipping rectangle in force when the command was queued (window
    // pixels, origin bottom-left); stamped by Renderer::addCommand, so a
    // backend can clip command by command, whatever queue it is flushed from.
    bool hasScissor() const { return _hasScissor; }
    const Rect& getScissorRect() const { return _scissorRect; }
    void setScissor(bool enabled, const Rect& rect)
    {
        _hasScissor = enabled;
        _scissorRect = rect;
    }

protected:
    explicit RenderCommand(Type type) : _type(type) {}
    void initBase(float globalOrder, const Mat4& modelView, uint32_t flags);

    Type _type;
    float _globalOrder = 0.0f;
    bool _is3D = false;
    bool _isTransparent = true;
    float _depth = 0.0f;
    Mat4 _modelView;
    const void* _owner = nullptr;
    bool _hasScissor = false;
    Rect _scissorRect;
};

} // namespace cocos2d
