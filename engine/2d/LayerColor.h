// LayerColor: a layer that fills its content rectangle with one colour at an
// opacity (cell highlights, table backgrounds, banners). The colour and
// opacity are the node's own, so they cascade and animate like any node's.
// Draws one TrianglesCommand of an untextured quad with straight alpha.
//
// Main thread only.
#pragma once

#include "2d/Layer.h"
#include "math/BlendFunc.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/V3F_C4B_T2F.h"

namespace cocos2d {

class LayerColor : public Layer
{
public:
    // Transparent black over the window.
    static LayerColor* create();
    // Over the window.
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void setContentSize(const Size& size) override;
    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    LayerColor();
    ~LayerColor() override = default;

    void updateColor() override;

    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quad;
    unsigned short _indices[6] = {0, 1, 2, 3, 2, 1};
    TrianglesCommand::Triangles _triangles;
    TrianglesCommand _command;
};

} // namespace cocos2d
