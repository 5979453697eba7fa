/*
 * Turns touches on a bar into a percent and shows that percent with three sprites: bar, progress
 * and ball. A touch point goes through percentAt to setPercent, which clamps and stores it and has
 * placeRenderers move the sprites; only then does dispatch tell the listener, so getPercent is
 * already up to date in the callback. Image loads and size changes also end in placeRenderers,
 * which derives the layout from _percent, the content size and the recorded texture sizes.
 */
#include "ui/Slider.h"

#include "2d/Sprite.h"
#include "base/Touch.h"
#include "ui/RendererFit.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {
namespace ui {

Slider* Slider::create()
{
    auto* slider = new Slider();
    if (!slider->init()) {
        slider->release();
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

Slider* Slider::create(const std::string& barImage, const std::string& ballImage, TextureResType type)
{
    Slider* slider = create();
    if (slider != nullptr) {
        slider->loadBarTexture(barImage, type);
        // The empty pressed and disabled names make those states fall back to the normal ball
        // image.
        slider->loadSlidBallTextures(ballImage, "", "", type);
    }
    return slider;
}

bool Slider::init()
{
    if (!Widget::init()) {
        return false;
    }
    setTouchEnabled(true);
    return true;
}

void Slider::initRenderer()
{
    _barRenderer = Sprite::create();
    _progressRenderer = Sprite::create();
    // Anchored at its left edge, so that the progress image grows rightwards from the start of the
    // bar.
    _progressRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    _ballRenderer = Sprite::create();
    // The z orders stack the ball over the progress image and that over the bar.
    addProtectedChild(_barRenderer, -3, -1);
    addProtectedChild(_progressRenderer, -2, -1);
    addProtectedChild(_ballRenderer, -1, -1);
}

void Slider::loadBarTexture(const std::string& file, TextureResType type)
{
    loadSpriteTexture(_barRenderer, file);
    // Recorded before the widget's size is updated, since getVirtualRendererSize and
    // placeRenderers both work from it.
    _barTextureSize = _barRenderer->getContentSize();
    updateContentSizeWithTextureSize(_barTextureSize);
}

void Slider::loadProgressBarTexture(const std::string& file, TextureResType type)
{
    loadSpriteTexture(_progressRenderer, file);
    // Has to be read before placeRenderers cuts the texture rect, after which the sprite's content
    // size covers only the visible part.
    _progressTextureSize = _progressRenderer->getContentSize();
    placeRenderers();
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed,
                                  const std::string& disabled, TextureResType type)
{
    _ballNormal = normal;
    _ballPressed = pressed;
    _ballDisabled = disabled;
    loadSpriteTexture(_ballRenderer, normal);
    placeRenderers();
}

void Slider::setPercent(int percent)
{
    _percent = std::min(100, std::max(0, percent));
    placeRenderers();
}

void Slider::placeRenderers()
{
    // A size change that arrives before initRenderer finds no sprites to place. The bar stands for
    // all three, as they are created together.
    if (_barRenderer == nullptr) {
        return;
    }
    fitRenderer(_barRenderer, _barTextureSize, _contentSize, _ignoreSize, 1.0f);
    const float fraction = _percent / 100.0f;
    _ballRenderer->setPosition(Vec2(_contentSize.width * fraction, _contentSize.height * 0.5f));
    // The progress image shows the part of its texture left of the ball.
    _progressRenderer->setTextureRect(
        Rect(0.0f, 0.0f, _progressTextureSize.width * fraction, _progressTextureSize.height));
    _progressRenderer->setPosition(Vec2(0.0f, _contentSize.height * 0.5f));
    // Scaled by the whole texture's width, not the cut part's, so the image's end meets the ball.
    // At 25 percent, an 80 wide texture in a 200 wide slider shows 20 pixels at scale 2.5, ending
    // at 50, the ball's x.
    if (_progressTextureSize.width > 0.0f && _progressTextureSize.height > 0.0f) {
        _progressRenderer->setScale(_contentSize.width / _progressTextureSize.width,
                                    _contentSize.height / _progressTextureSize.height);
    }
}

int Slider::percentAt(const Vec2& worldPoint) const
{
    const float width = _contentSize.width;
    if (width <= 0.0f) {
        return 0;
    }
    const float x = convertToNodeSpace(worldPoint).x;
    // Not clamped here: in a width of 200, x = 50 gives 25 but x = 250 gives 125, which setPercent
    // cuts to 100.
    return static_cast<int>(std::lround(x / width * 100.0f));
}

void Slider::dispatch(EventType type)
{
    retain(); // the listener may remove the slider
    if (_eventCallback) {
        _eventCallback(this, type);
    }
    release();
}

bool Slider::onTouchBegan(Touch* touch, Event* event)
{
    // A touch that Widget refuses changes no percent and sends no event.
    if (!Widget::onTouchBegan(touch, event)) {
        return false;
    }
    setPercent(percentAt(_touchBeganPosition));
    dispatch(EventType::ON_SLIDEBALL_DOWN);
    dispatch(EventType::ON_PERCENTAGE_CHANGED);
    return true;
}

void Slider::onTouchMoved(Touch* touch, Event* event)
{
    // Stored here because Widget's move handler is not called. The event below goes out on each
    // move, even when the rounded percent stays the same.
    _touchMovePosition = touch->getLocation();
    setPercent(percentAt(_touchMovePosition));
    dispatch(EventType::ON_PERCENTAGE_CHANGED);
}

void Slider::onTouchEnded(Touch* touch, Event* event)
{
    // Widget finishes its own touch handling before the listener hears of the release.
    Widget::onTouchEnded(touch, event);
    dispatch(EventType::ON_SLIDEBALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* event)
{
    Widget::onTouchCancelled(touch, event);
    dispatch(EventType::ON_SLIDEBALL_CANCEL);
}

Node* Slider::getVirtualRenderer()
{
    return _barRenderer;
}

void Slider::onSizeChanged()
{
    Widget::onSizeChanged();
    placeRenderers();
}

void Slider::onPressStateChangedToNormal()
{
    loadSpriteTexture(_ballRenderer, _ballNormal);
}

void Slider::onPressStateChangedToPressed()
{
    // Only the ball's texture changes with the press state; its position still comes from the last
    // placeRenderers.
    loadSpriteTexture(_ballRenderer, _ballPressed.empty() ? _ballNormal : _ballPressed);
}

void Slider::onPressStateChangedToDisabled()
{
    loadSpriteTexture(_ballRenderer, _ballDisabled.empty() ? _ballNormal : _ballDisabled);
}

} // namespace ui
} // namespace cocos2d
