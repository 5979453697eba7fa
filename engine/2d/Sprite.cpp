/*
 * Builds a textured quad on the CPU and queues it for drawing. Texture, rectangle, flips and
 * colour each feed one part of _quad through the update helpers, and _triangles points at that
 * same memory, so draw needs no copying step. The create functions all end in initWithTexture with
 * a rectangle, which sets the texture first and the rectangle after it.
 */
#include "2d/Sprite.h"

#include "2d/ClippingProtocol.h"
#include "base/Console.h"
#include "base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace cocos2d {

// _triangles points into this very object, so later edits of _quad are picked up without setting
// it again. The cast relies on the quad being four vertices laid out one after another.
Sprite::Sprite()
{
    // The quad's vertex order (tl, bl, tr, br) makes the triangles 0-1-2 and 3-2-1.
    _triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(&_quad);
    _triangles.indices = _indices;
    _triangles.vertCount = 4;
    _triangles.indexCount = 6;
}

Sprite::~Sprite()
{
    CC_SAFE_RELEASE(_texture);
}

Sprite* Sprite::create()
{
    auto* sprite = new Sprite();
    if (!sprite->init()) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::create(const std::string& filename)
{
    auto* sprite = new Sprite();
    if (!sprite->initWithFile(filename)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    auto* sprite = new Sprite();
    if (!sprite->initWithTexture(texture)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect)
{
    auto* sprite = new Sprite();
    if (!sprite->initWithTexture(texture, rect)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool Sprite::init()
{
    // The overload with a rectangle accepts a null texture; the one without it logs and fails.
    return initWithTexture(nullptr, Rect::ZERO);
}

bool Sprite::initWithFile(const std::string& filename)
{
    if (filename.empty()) {
        log("Sprite: cannot create a sprite: the file name is empty");
        return false;
    }
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    if (texture == nullptr) {
        log("Sprite: cannot create a sprite from \"%s\": the image cannot be loaded", filename.c_str());
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (texture == nullptr) {
        log("Sprite: cannot create a sprite from a null texture");
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _flippedX = _flippedY = false;
    _quad = V3F_C4B_T2F_Quad();
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    setTexture(texture);
    setTextureRect(rect);
    // setTexture returns early when the texture is unchanged, as with null on a new sprite, so the
    // vertex colours are filled in here.
    updateColor();
    return true;
}

void Sprite::setTexture(const std::string& filename)
{
    Texture2D* texture =
        filename.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(filename);
    if (texture == nullptr) {
        log("Sprite: cannot set the texture \"%s\": the image cannot be loaded; the sprite shows nothing",
            filename.c_str());
    }
    setTexture(texture);
    // The empty rectangle also makes the content size zero, and draw skips the sprite.
    setTextureRect(texture != nullptr ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO);
}

// A different texture resets the blend function to suit its alpha, so a custom setBlendFunc must
// come after this call. The coordinates are fractions of the texture's size and need computing
// again even though the rectangle stays the same.
void Sprite::setTexture(Texture2D* texture)
{
    if (_texture == texture) {
        return;
    }
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(_texture);
    _texture = texture;
    updateBlendFunc();
    updateColor();
    updateTextureCoords();
    setNeedsRedraw();
}

void Sprite::setTextureRect(const Rect& rect)
{
    // Compared before _rect is overwritten; afterwards the two would always be equal.
    const bool changed = !(_rect == rect);
    _rect = rect;
    setContentSize(rect.size);
    updateQuadVertices();
    updateTextureCoords();
    if (changed) {
        setNeedsRedraw();
    }
}

void Sprite::setFlippedX(bool flippedX)
{
    if (_flippedX != flippedX) {
        _flippedX = flippedX;
        // Flipping only swaps texture coordinates, so the sprite's corners and content size stay
        // put.
        updateTextureCoords();
        setNeedsRedraw();
    }
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY != flippedY) {
        _flippedY = flippedY;
        updateTextureCoords();
        setNeedsRedraw();
    }
}

// Corners run from (0, 0) to the rectangle's size in the node's own space; the rectangle's origin
// matters only for the texture coordinates.
void Sprite::updateQuadVertices()
{
    const float w = _rect.size.width;
    const float h = _rect.size.height;
    _quad.bl.vertices = Vec3(0.0f, 0.0f, 0.0f);
    _quad.br.vertices = Vec3(w, 0.0f, 0.0f);
    _quad.tl.vertices = Vec3(0.0f, h, 0.0f);
    _quad.tr.vertices = Vec3(w, h, 0.0f);
}

void Sprite::updateTextureCoords()
{
    // Avoids dividing by zero; the old coordinates stay, and draw shows nothing without a texture.
    if (_texture == nullptr || _texture->getPixelsWide() <= 0 || _texture->getPixelsHigh() <= 0) {
        return;
    }
    const float atlasWidth = static_cast<float>(_texture->getPixelsWide());
    const float atlasHeight = static_cast<float>(_texture->getPixelsHigh());
    // In a texture 256 pixels wide, a rectangle at x = 64 with width 32 spans 64 / 256 = 0.25 to
    // 96 / 256 = 0.375. Flipping x makes left 0.375 and right 0.25.
    float left = _rect.origin.x / atlasWidth;
    float right = (_rect.origin.x + _rect.size.width) / atlasWidth;
    // Texture rows run from the top of the image, so the quad's top edge
    // samples the rectangle's first row.
    float top = _rect.origin.y / atlasHeight;
    float bottom = (_rect.origin.y + _rect.size.height) / atlasHeight;
    if (_flippedX) {
        std::swap(left, right);
    }
    if (_flippedY) {
        std::swap(top, bottom);
    }
    _quad.bl.texCoords = Tex2F{left, bottom};
    _quad.br.texCoords = Tex2F{right, bottom};
    _quad.tl.texCoords = Tex2F{left, top};
    _quad.tr.texCoords = Tex2F{right, top};
}

// Must agree with updateBlendFunc: both treat a missing texture as premultiplied. Scaling colour
// by opacity suits that blend; otherwise the blend itself applies the alpha.
void Sprite::updateColor()
{
    Color4B color(_displayedColor, _displayedOpacity);
    const bool premultiplied = _texture == nullptr || _texture->hasPremultipliedAlpha();
    if (premultiplied) {
        // The product is computed as int, so it does not overflow a byte: 200 at opacity 128 is
        // 25600 / 255, cut to 100.
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    _quad.bl.colors = color;
    _quad.br.colors = color;
    _quad.tl.colors = color;
    _quad.tr.colors = color;
}

void Sprite::updateBlendFunc()
{
    _blendFunc = _texture == nullptr || _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                                          : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_texture == nullptr || _rect.size.width <= 0.0f || _rect.size.height <= 0.0f) {
        return;
    }
    // The visibility answer is kept in _insideBounds and reused while the flags report no change.
    if (flags & FLAGS_DIRTY_MASK) {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    // The command is a member filled again on each draw, and it refers to _quad through
    // _triangles.
    _trianglesCommand.init(_globalZOrder, _texture, _glProgramState, _blendFunc, _triangles, transform, flags);
    _trianglesCommand.setOwner(this);
    // Image sprites carry a clipping part whose depth test makes them 3D.
    if (const auto* clipping = dynamic_cast<const ClippingProtocol*>(this)) {
        clipping->applyDepthTest(_trianglesCommand);
    } else {
        _trianglesCommand.set3D(false);
    }
    renderer->addCommand(&_trianglesCommand);
}

} // namespace cocos2d
