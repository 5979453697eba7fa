/*
 * Builds a hidden node from a background and a text label, then shows or hides it as mouse events
 * arrive. The mouse listener drives everything: each move is tested against the target's box in
 * world space, and a button press hides the tip at once. The position is worked out when the tip
 * goes from hidden to shown, so the target may move between two showings. The target pointer is
 * read on each move without being retained, so it has to outlive the tip.
 */
#include "NSHoverTip.h"

#include "NodeVisibility.h"

#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/EventMouse.h"
#include "math/BoundingBox.h"

#include <algorithm>

namespace NSUI {

namespace {

const cocos2d::Color4B kGround(30, 30, 34, 235);

bool pointerOver(const cocos2d::Node& target, const cocos2d::Vec2& at)
{
    return cocos2d::boundingBoxOf(target.getNodeToWorldTransform(), target.getContentSize()).containsPoint(at);
}

} // namespace

NSHoverTip* NSHoverTip::attach(cocos2d::Node* target, const std::string& text, cocos2d::Node* layer)
{
    if (target == nullptr || layer == nullptr) {
        return nullptr;
    }
    auto* tip = new NSHoverTip();
    if (!tip->initWithTarget(target, text)) {
        // The tip has not been autoreleased or given a parent yet, so it is deleted directly.
        delete tip;
        return nullptr;
    }
    tip->autorelease();
    layer->addChild(tip, kZOrder);
    return tip;
}

bool NSHoverTip::initWithTarget(cocos2d::Node* target, const std::string& text)
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    _target = target;
    _text = text;
    cocos2d::Label* label = cocos2d::Label::createWithSystemFont(text, "", kFontSize);
    label->setTextColor(cocos2d::Color4B::WHITE);
    label->setAnchorPoint(cocos2d::Vec2::ZERO);
    label->setPosition(cocos2d::Vec2(kPadding, kPadding));
    // Padding counts on both sides: a text of 100 x 20 gives a tip of 112 x 32, with the label at
    // (6, 6).
    const cocos2d::Size size(label->getContentSize().width + 2 * kPadding,
                             label->getContentSize().height + 2 * kPadding);
    // Added before the label at the same z-order, so the text is drawn over it.
    addChild(cocos2d::LayerColor::create(kGround, size.width, size.height));
    addChild(label);
    setContentSize(size);
    setVisible(false);
    auto* listener = cocos2d::EventListenerMouse::create();
    listener->onMouseMove = [this](cocos2d::EventMouse* event) { onMouseMove(event); };
    listener->onMouseDown = [this](cocos2d::EventMouse*) { setVisible(false); };
    // Bound to this node: the listener goes when the tip does. A tip does
    // not swallow the move: every tip and control still sees it.
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void NSHoverTip::onMouseMove(cocos2d::EventMouse* event)
{
    const bool over = event->getMouseButton() == cocos2d::EventMouse::MouseButton::BUTTON_UNSET &&
                      NodeVisibility::isShown(*_target) && pointerOver(*_target, event->getLocation());
    // A tip already showing is not placed again, so it stays put while the pointer wanders over
    // the target.
    if (over && !isVisible()) {
        place();
    }
    setVisible(over);
}

void NSHoverTip::place()
{
    cocos2d::Node* parent = getParent();
    if (parent == nullptr) {
        return;
    }
    const cocos2d::Rect box = cocos2d::boundingBoxOf(_target->getNodeToWorldTransform(), _target->getContentSize());
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    const cocos2d::Size size = getContentSize();
    float x = box.getMidX() - size.width / 2;
    // Keeps the tip inside the window: with a window 800 wide, a tip 100 wide and a target centred
    // at 780, x goes from 730 to 700. A tip wider than the window starts at 0.
    x = std::max(0.0f, std::min(x, window.width - size.width));
    float y = box.getMinY() - kGap - size.height;
    // With the target's bottom at 20 and a tip 30 high, y would be 20 - 4 - 30 = -14, so the tip
    // goes above the target instead.
    if (y < 0.0f) {
        y = box.getMaxY() + kGap;
    }
    setAnchorPoint(cocos2d::Vec2::ZERO);
    setPosition(parent->convertToNodeSpace(cocos2d::Vec2(x, y)));
}

} // namespace NSUI
