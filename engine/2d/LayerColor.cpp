/*
 * Draws a rectangle in one colour over the layer's content box, as two triangles sharing four
 * vertices. Every create and init path ends in the three-argument initWithColor, which sets
 * shader, colour and size. Later, setContentSize rewrites the vertex positions and updateColor the
 * vertex colours of the same quad that draw submits.
 */
#include "2d/LayerColor.h"

#include "base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"

namespace cocos2d {

LayerColor::LayerColor()
{
    // The quad is read as a flat array of four vertices, so _indices depends on the order of the
    // corners in the quad struct.
    _triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(&_quad);
    _triangles.indices = _indices;
    _triangles.vertCount = 4;
    _triangles.indexCount = 6;
}

LayerColor* LayerColor::create()
{
    auto* layer = new LayerColor();
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color)
{
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init()
{
    // Alpha 0 makes a plain create() invisible until its opacity is raised.
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size size = Director::getInstance()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // Layer::init() calls the virtual setContentSize with the window size, so the override below
    // already runs here; the requested size replaces that one afterwards.
    if (!Layer::init()) {
        return false;
    }
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    // The alpha goes to the node's opacity: Color4B(255, 0, 0, 128) becomes red at opacity 128.
    // The fields are written directly, so the two cascade calls must follow to refresh the
    // displayed values.
    _realColor = Color3B(color.r, color.g, color.b);
    _realOpacity = color.a;
    updateCascadeColor();
    updateCascadeOpacity();
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::setContentSize(const Size& size)
{
    _quad.bl.vertices = Vec3(0.0f, 0.0f, 0.0f);
    _quad.br.vertices = Vec3(size.width, 0.0f, 0.0f);
    _quad.tl.vertices = Vec3(0.0f, size.height, 0.0f);
    _quad.tr.vertices = Vec3(size.width, size.height, 0.0f);
    Layer::setContentSize(size);
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, _contentSize.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(_contentSize.width, height));
}

void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

void LayerColor::updateColor()
{
    // Displayed values, unlike the real ones, include what a parent cascades down.
    const Color4B color(_displayedColor, _displayedOpacity);
    _quad.bl.colors = color;
    _quad.br.colors = color;
    _quad.tl.colors = color;
    _quad.tr.colors = color;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_contentSize.width <= 0.0f || _contentSize.height <= 0.0f) {
        return;
    }
    // The command is a member because the renderer keeps its pointer until the queue is rendered,
    // after draw has returned.
    _command.init(_globalZOrder, nullptr, _glProgramState, _blendFunc, _triangles, transform, flags);
    _command.setOwner(this);
    renderer->addCommand(&_command);
}

} // namespace cocos2d
