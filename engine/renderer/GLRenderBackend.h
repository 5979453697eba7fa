// GLRenderBackend: the Renderer's OpenGL backend. Per frame it clears the
// window; per camera pass it clears depth; per command it applies the
// command's clipping rectangle, depth testing for 3D commands only (they
// write depth; other commands neither test nor write it), then draws:
// triangles with their program state, texture on unit 0 and blend function,
// custom commands by calling their function.
//
// Triangle vertices are transformed to world space on the processor, so a
// program sees CC_MVMatrix as the identity and CC_PMatrix as the pass's
// view-projection, whether it uses CC_PMatrix or CC_MVPMatrix.
//
// Installed by the window (GLViewImpl) into the Director's renderer; frees its
// GL objects while the context lives. Main thread only.
#pragma once

#include "math/Rect.h"
#include "renderer/RenderBackend.h"
#include "renderer/V3F_C4B_T2F.h"

#include <string>
#include <vector>

namespace cocos2d {

class Renderer;
class TrianglesCommand;

class GLRenderBackend : public RenderBackend
{
public:
    // Statistics go to the renderer; not owned.
    explicit GLRenderBackend(Renderer* renderer);
    ~GLRenderBackend() override;

    void clear(const Color4F& color) override;
    void beginPass(const Mat4& viewProjection) override;
    void execute(RenderCommand* command) override;
    void endPass() override;

    // The compiler given to GLProgram: compiles both sources, binds the
    // engine's attribute names, links, and returns the program or 0 with a
    // log line holding the driver's message.
    static unsigned int compileProgram(const std::string& vertexSource, const std::string& fragmentSource);

private:
    void applyScissor(const RenderCommand* command);
    void applyDepth(bool depthTest);
    void forgetState();
    void drawTriangles(TrianglesCommand* command);

    Renderer* _renderer;
    std::vector<V3F_C4B_T2F> _vertices; // world-space copy of the command being drawn
    // What this backend last set; unknown after a custom command.
    int _scissorState = -1; // -1 unknown, 0 off, 1 on
    Rect _scissorRect;
    int _depthState = -1;   // -1 unknown, 0 off, 1 on
};

} // namespace cocos2d
