/*
 * Holds child widgets and arranges them late: adding or removing a child, a new layout type or a
 * new size just sets a dirty flag. The next visit of a visible layout runs doLayout once, however
 * many changes came before, and then draws, inside a scissor rectangle if clipping is on. The
 * solid background is a LayerColor child, created and removed on demand and kept at the content
 * size.
 */
#include "ui/Layout.h"

#include "2d/LayerColor.h"
#include "base/Director.h"
#include "math/BoundingBox.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"
#include "ui/LayoutManager.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace ui {

namespace {

constexpr int kBackGroundZ = -2;

// Design units to window pixels (origin bottom-left), through the view's
// scale and viewport; without a view the two are the same.
Rect worldToWindowPixels(const Rect& world)
{
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr) {
        return world;
    }
    const Rect& viewport = view->getViewPortRect();
    // With a viewport origin of (100, 0) and a scale of 2, the world rectangle (10, 20, 30, 40)
    // becomes (120, 40, 60, 80).
    return Rect(viewport.origin.x + world.origin.x * view->getScaleX(),
                viewport.origin.y + world.origin.y * view->getScaleY(), world.size.width * view->getScaleX(),
                world.size.height * view->getScaleY());
}

} // namespace

Layout* Layout::create()
{
    auto* layout = new Layout();
    if (!layout->init()) {
        layout->release();
        return nullptr;
    }
    layout->autorelease();
    return layout;
}

bool Layout::init()
{
    if (!Widget::init()) {
        return false;
    }
    ignoreContentAdaptWithSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    return true;
}

// ---- Background ------------------------------------------------------------------

void Layout::setBackGroundColorType(BackGroundColorType type)
{
    _colorType = type;
    updateBackGround();
}

void Layout::setBackGroundColor(const Color3B& color)
{
    _backGroundColor = color;
    updateBackGround();
}

void Layout::setBackGroundColorOpacity(uint8_t opacity)
{
    _backGroundOpacity = opacity;
    updateBackGround();
}

void Layout::enableBKColor(const Color3B& color, float opacity)
{
    // Clamping keeps the result within uint8_t: 0.5 gives 128 and 1.7 gives 255.
    const float clamped = std::min(1.0f, std::max(0.0f, opacity));
    _backGroundColor = color;
    _backGroundOpacity = static_cast<uint8_t>(std::lround(clamped * 255.0f));
    _colorType = BackGroundColorType::SOLID;
    updateBackGround();
}

void Layout::updateBackGround()
{
    if (_colorType != BackGroundColorType::SOLID) {
        if (_colorRender != nullptr) {
            removeProtectedChild(_colorRender, true);
            // Cleared along with the removal, so no stale pointer remains and a later SOLID
            // creates a new layer.
            _colorRender = nullptr;
        }
        return;
    }
    if (_colorRender == nullptr) {
        _colorRender = LayerColor::create();
        _colorRender->setPosition(Vec2::ZERO);
        addProtectedChild(_colorRender, kBackGroundZ);
    }
    // Setters called without a layer only store their values, so all of them are applied here each
    // time.
    _colorRender->setContentSize(_contentSize);
    _colorRender->setColor(_backGroundColor);
    _colorRender->setOpacity(_backGroundOpacity);
}

// ---- Children ----------------------------------------------------------------------

void Layout::addChild(Node* child)
{
    Widget::addChild(child);
    requestDoLayout();
}

void Layout::addChild(Node* child, int localZOrder)
{
    Widget::addChild(child, localZOrder);
    requestDoLayout();
}

void Layout::addChild(Node* child, int localZOrder, int tag)
{
    Widget::addChild(child, localZOrder, tag);
    requestDoLayout();
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name)
{
    Widget::addChild(child, localZOrder, name);
    requestDoLayout();
}

void Layout::removeChild(Node* child, bool cleanup)
{
    Widget::removeChild(child, cleanup);
    requestDoLayout();
}

void Layout::setLayoutType(Type type)
{
    _layoutType = type;
    requestDoLayout();
}

void Layout::doLayout()
{
    LayoutManager::arrange(this);
    // Cleared after arranging, so a request raised by the arranging itself does not cause another
    // pass.
    _doLayoutDirty = false;
}

void Layout::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_colorRender != nullptr) {
        _colorRender->setContentSize(_contentSize);
    }
    requestDoLayout();
}

// ---- Drawing -----------------------------------------------------------------------

Rect Layout::getClippingWorldRect() const
{
    return boundingBoxOf(getNodeToWorldTransform(), getContentSize());
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden layout returns before the dirty check and stays dirty until it is visited while
    // visible.
    if (!_visible) {
        return;
    }
    if (_doLayoutDirty) {
        doLayout();
    }
    // Copied so that push and pop stay paired even if clipping is switched during the visit.
    const bool clip = _clippingEnabled;
    if (clip) {
        // Built from the transform passed in, so the clip matches what this visit draws.
        const Mat4 modelView = parentTransform * getNodeToParentTransform();
        renderer->pushScissorRect(worldToWindowPixels(boundingBoxOf(modelView, getContentSize())));
    }
    onBeforeVisit();
    Widget::visit(renderer, parentTransform, parentFlags);
    // Runs before the scissor is popped, so both hooks fall within the clip.
    onAfterVisit();
    if (clip) {
        renderer->popScissorRect();
    }
}

} // namespace ui
} // namespace cocos2d
