// Sprite: a textured quad. Its content size is its texture rectangle; its
// anchor is the middle. Textures hold premultiplied alpha, so the quad's
// vertex colours are the displayed colour multiplied by the displayed opacity
// and it blends with ALPHA_PREMULTIPLIED. draw() queues one TrianglesCommand
// of the quad (two triangles), marked 3D when the sprite is also a
// ClippingProtocol with its depth test on; subclasses that draw themselves
// reuse _triangles.
//
// create(file) returns null for a file that cannot be loaded (the log names
// it), so callers must check. A sprite made by create() has no texture and
// draws nothing until it gets one and a rectangle.
//
// Main thread only.
#pragma once

#include "2d/Node.h"
#include "math/BlendFunc.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/V3F_C4B_T2F.h"

#include <string>

namespace cocos2d {

class Texture2D;

class Sprite : public Node
{
public:
    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);

    bool init() override;
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);

    // Loads through the texture cache and shows the whole texture; a file
    // that cannot be loaded leaves the sprite without texture (logged).
    virtual void setTexture(const std::string& filename);
    // Keeps the current rectangle; set it with setTextureRect.
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    // The part of the texture shown, in texture pixels (origin top-left, as
    // image files store rows); also the content size.
    virtual void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return _rect; }

    void setFlippedX(bool flippedX);
    void setFlippedY(bool flippedY);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }
    // Older names.
    void setFlipX(bool flippedX) { setFlippedX(flippedX); }
    void setFlipY(bool flippedY) { setFlippedY(flippedY); }

    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    const TrianglesCommand::Triangles& getTriangles() const { return _triangles; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    Sprite();
    ~Sprite() override;

    void updateColor() override;
    void updateQuadVertices();
    void updateTextureCoords();
    void updateBlendFunc();

    Texture2D* _texture = nullptr; // retained
    Rect _rect;
    bool _flippedX = false;
    bool _flippedY = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quad;
    unsigned short _indices[6] = {0, 1, 2, 3, 2, 1};
    TrianglesCommand::Triangles _triangles;
    TrianglesCommand _trianglesCommand;
    bool _insideBounds = true;
};

} // namespace cocos2d
