// CustomCommand: drawing that a node does itself, with its own GL calls, when
// the frame is flushed (image nodes, draw nodes, clipping). The function runs
// only when a real renderer backend executes the frame; the null renderer
// records the command without calling it, so no GL call ever runs headless.
//
// Main thread only.
#pragma once

#include "renderer/RenderCommand.h"

#include <functional>

namespace cocos2d {

class CustomCommand : public RenderCommand
{
public:
    CustomCommand() : RenderCommand(Type::CUSTOM) {}

    void init(float globalOrder, const Mat4& modelView, uint32_t flags);
    void init(float globalOrder);

    void execute() const
    {
        if (func) {
            func();
        }
    }

    std::function<void()> func;
};

} // namespace cocos2d
