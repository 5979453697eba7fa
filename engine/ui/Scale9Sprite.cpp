/*
 * Draws an image as a grid of 16 vertices and nine quads, so that the borders keep their size
 * while the middle stretches. The constructor writes the indices once; after that updateGrid
 * rewrites positions and texture coordinates in place whenever the image, insets or size change,
 * and updateColor rewrites the vertex colours. draw only hands the finished arrays to the
 * renderer. A change that affects the grid therefore has to end in updateGrid, or the old shape
 * stays on screen.
 */
#include "ui/Scale9Sprite.h"

#include "base/Console.h"
#include "base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <algorithm>

namespace cocos2d {
namespace ui {

Scale9Sprite::Scale9Sprite()
{
    // Vertex (column i, row j) is index j * 4 + i, rows from the bottom.
    int k = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The first quad has corners 0, 1, 4 and 5 and becomes triangles 0 1 4 and 5 4 1, both
            // counter-clockwise.
            const auto bl = static_cast<unsigned short>(row * 4 + column);
            const auto br = static_cast<unsigned short>(bl + 1);
            const auto tl = static_cast<unsigned short>(bl + 4);
            const auto tr = static_cast<unsigned short>(bl + 5);
            const unsigned short quad[6] = {bl, br, tl, tr, tl, br};
            std::copy(quad, quad + 6, _indices + k);
            k += 6;
        }
    }
    // These point into this object's own arrays, so later grid and colour updates reach the
    // command without setting them again.
    _triangles.verts = _verts;
    _triangles.indices = _indices;
    _triangles.vertCount = kGridVertices;
    _triangles.indexCount = kGridIndices;
}

Scale9Sprite::~Scale9Sprite()
{
    CC_SAFE_RELEASE(_texture);
}

Scale9Sprite* Scale9Sprite::create()
{
    auto* sprite = new Scale9Sprite();
    if (!sprite->init()) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file)
{
    return create(Rect::ZERO, file);
}

Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file)
{
    auto* sprite = new Scale9Sprite();
    // init comes first because it sets the shader state and anchor that initWithFile does not
    // touch. On failure, release drops the only reference and frees the sprite.
    if (!sprite->init() || !sprite->initWithFile(capInsets, file)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool Scale9Sprite::init()
{
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // This program applies no model-view-projection matrix; the renderer transforms the vertices
    // itself, using the matrix given to the command in draw.
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    updateGrid();
    updateColor();
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& file)
{
    return initWithFile(_capInsets, file);
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file)
{
    Texture2D* texture = file.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(file);
    // The check comes before any member is written, which is what leaves the sprite unchanged on
    // failure.
    if (texture == nullptr) {
        log("Scale9Sprite: cannot show \"%s\": the image cannot be loaded; the sprite keeps \"%s\"", file.c_str(),
            _file.c_str());
        return false;
    }
    // Has to be read before _texture is replaced: a first image sets the sprite's size, a later
    // one keeps the size in use.
    const bool hadSize = _texture != nullptr && _contentSize.width > 0.0f && _contentSize.height > 0.0f;
    // Retaining before releasing matters when the cache returns the texture already held, which
    // could otherwise be freed in between.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(_texture);
    _texture = texture;
    _file = file;
    _capInsets = capInsets;
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (!hadSize) {
        // The base method is called directly because the override would build the grid here, and
        // updateGrid runs below anyway.
        Node::setContentSize(texture->getContentSize());
    }
    updateGrid();
    // The new image may differ in premultiplied alpha, which changes the vertex colours even when
    // the node's colour does not.
    updateColor();
    return true;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets)
{
    _capInsets = capInsets;
    updateGrid();
}

void Scale9Sprite::setContentSize(const Size& size)
{
    Node::setContentSize(size);
    updateGrid();
}

Size Scale9Sprite::getOriginalSize() const
{
    return _texture != nullptr ? _texture->getContentSize() : Size::ZERO;
}

void Scale9Sprite::updateGrid()
{
    setNeedsRedraw();
    const Size original = getOriginalSize();
    const float tw = original.width;
    const float th = original.height;
    Rect centre = _capInsets;
    // With no usable insets, a 30 x 30 image gets a centre of (10, 10, 10, 10) and so four borders
    // of 10.
    if (centre.size.width <= 0.0f || centre.size.height <= 0.0f) {
        centre = Rect(tw / 3.0f, th / 3.0f, tw / 3.0f, th / 3.0f);
    }
    // Border widths in texture pixels, never beyond the image.
    const float left = std::min(tw, std::max(0.0f, centre.getMinX()));
    // The left border is served first and the right one gets at most what remains, so the two
    // together never exceed the texture width. Top and bottom share the height in the same way.
    const float right = std::min(tw - left, std::max(0.0f, tw - centre.getMaxX()));
    // Insets count y downwards from the image's top, so getMinY gives the top border here.
    const float top = std::min(th, std::max(0.0f, centre.getMinY()));
    const float bottom = std::min(th - top, std::max(0.0f, th - centre.getMaxY()));

    // A size smaller than the two borders squeezes the borders alike.
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    // Borders of 10 and 10 in a width of 12 give sx = 0.6 and xs = 0, 6, 6, 12, so the middle
    // column vanishes. In a width of 100 they give 0, 10, 90, 100. The texture coordinates stay
    // unsqueezed.
    const float sx = left + right > w && left + right > 0.0f ? w / (left + right) : 1.0f;
    const float sy = top + bottom > h && top + bottom > 0.0f ? h / (top + bottom) : 1.0f;
    const float xs[4] = {0.0f, left * sx, w - right * sx, w};
    const float ys[4] = {0.0f, bottom * sy, h - top * sy, h};
    const float us[4] = {0.0f, tw > 0 ? left / tw : 0.0f, tw > 0 ? (tw - right) / tw : 1.0f, 1.0f};
    // Texture rows run from the top: the bottom edge samples v = 1.
    const float vs[4] = {1.0f, th > 0 ? 1.0f - bottom / th : 1.0f, th > 0 ? top / th : 0.0f, 0.0f};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            V3F_C4B_T2F& v = _verts[row * 4 + column];
            v.vertices = Vec3(xs[column], ys[row], 0.0f);
            v.texCoords = Tex2F{us[column], vs[row]};
        }
    }
}

void Scale9Sprite::updateColor()
{
    Color4B color(_displayedColor, _displayedOpacity);
    // Premultiplied blending expects colours already scaled by opacity: a channel of 200 at
    // opacity 128 becomes 100. Otherwise the blend function applies the alpha.
    if (_texture == nullptr || _texture->hasPremultipliedAlpha()) {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    for (V3F_C4B_T2F& v : _verts) {
        v.colors = color;
    }
}

void Scale9Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_texture == nullptr || _contentSize.width <= 0.0f || _contentSize.height <= 0.0f) {
        return;
    }
    // The command is a member because the renderer keeps its pointer and runs it after draw has
    // returned.
    _command.init(_globalZOrder, _texture, _glProgramState, _blendFunc, _triangles, transform, flags);
    _command.setOwner(this);
    renderer->addCommand(&_command);
}

} // namespace ui
} // namespace cocos2d
