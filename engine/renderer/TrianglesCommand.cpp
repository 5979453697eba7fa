#include "renderer/TrianglesCommand.h"

#include "renderer/Texture2D.h"

namespace cocos2d {

void TrianglesCommand::init(float globalOrder, Texture2D* texture, GLProgramState* programState,
                            const BlendFunc& blendFunc, const Triangles& triangles,
                            const Mat4& modelView, uint32_t flags)
{
    init(globalOrder, texture != nullptr ? texture->getName() : 0u, programState, blendFunc, triangles,
         modelView, flags);
    _texture = texture;
}

void TrianglesCommand::init(float globalOrder, unsigned int textureName, GLProgramState* programState,
                            const BlendFunc& blendFunc, const Triangles& triangles,
                            const Mat4& modelView, uint32_t flags)
{
    initBase(globalOrder, modelView, flags);
    _texture = nullptr;
    _textureName = textureName;
    _programState = programState;
    _blendFunc = blendFunc;
    _triangles = triangles;
    // Triangle lists come in threes; anything else is the caller's bug and
    // would make a GL draw read past the indices.
    if (_triangles.indexCount % 3 != 0) {
        _triangles.indexCount -= _triangles.indexCount % 3;
    }
}

} // namespace cocos2d
