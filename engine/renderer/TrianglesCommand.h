// TrianglesCommand: textured, coloured triangles drawn with one texture, one
// program state and one blend function (sprites, labels, coloured layers).
// The vertex and index arrays belong to the node that queues the command and
// are read when the frame is flushed.
//
// Main thread only.
#pragma once

#include "math/BlendFunc.h"
#include "renderer/RenderCommand.h"
#include "renderer/V3F_C4B_T2F.h"

namespace cocos2d {

class GLProgramState;
class Texture2D;

class TrianglesCommand : public RenderCommand
{
public:
    struct Triangles
    {
        V3F_C4B_T2F* verts = nullptr;
        unsigned short* indices = nullptr;
        int vertCount = 0;
        int indexCount = 0;
    };

    TrianglesCommand() : RenderCommand(Type::TRIANGLES) {}

    // texture may be null (a plain coloured shape).
    void init(float globalOrder, Texture2D* texture, GLProgramState* programState,
              const BlendFunc& blendFunc, const Triangles& triangles, const Mat4& modelView,
              uint32_t flags);
    // The same with the GL texture name alone (nodes that make their own textures).
    void init(float globalOrder, unsigned int textureName, GLProgramState* programState,
              const BlendFunc& blendFunc, const Triangles& triangles, const Mat4& modelView,
              uint32_t flags);

    // Null when the command was given a texture name only.
    Texture2D* getTexture() const { return _texture; }
    unsigned int getTextureName() const { return _textureName; }
    GLProgramState* getGLProgramState() const { return _programState; }
    const BlendFunc& getBlendType() const { return _blendFunc; }
    const Triangles& getTriangles() const { return _triangles; }
    int getVertexCount() const { return _triangles.vertCount; }
    int getIndexCount() const { return _triangles.indexCount; }

private:
    // Not retained: the owning node keeps both alive while the command is queued.
    Texture2D* _texture = nullptr;
    unsigned int _textureName = 0;
    GLProgramState* _programState = nullptr;
    BlendFunc _blendFunc = BlendFunc::DISABLE;
    Triangles _triangles;
};

} // namespace cocos2d
