/*
 * Shows a label over a black box and lets a finger drag it. The touch overrides run the widget's
 * own handling first and then keep _held, which gates the dragging in onTouchMoved; onSizeChanged
 * keeps the box as large as the text.
 */
#include "isNodeText.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/Touch.h"
#include "ui/Layout.h"

namespace isImageSDK {

isNodeText* isNodeText::create()
{
    auto* text = new isNodeText();
    if (!text->init()) {
        delete text;
        return nullptr;
    }
    text->autorelease();
    return text;
}

bool isNodeText::init()
{
    if (!cocos2d::ui::Text::init()) {
        return false;
    }
    setFontName("");
    setTouchEnabled(false);
    _moved = false;
    setTouchScaled(kTouchScale);
    _background = cocos2d::ui::Layout::create();
    _background->setBackGroundColorType(cocos2d::ui::Layout::BackGroundColorType::SOLID);
    _background->setBackGroundColor(cocos2d::Color3B::BLACK);
    _background->setBackGroundColorOpacity(kBackgroundOpacity);
    // The negative order draws the box behind the text.
    addChild(_background, -100);
    _background->setContentSize(getContentSize());
    return true;
}

void isNodeText::onSizeChanged()
{
    cocos2d::ui::Text::onSizeChanged();
    // The box is null until init creates it, and a size change may come before that; init
    // therefore sets the first size itself.
    if (_background != nullptr) {
        _background->setContentSize(getContentSize());
    }
}

bool isNodeText::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    _held = cocos2d::ui::Text::onTouchBegan(touch, event);
    return _held;
}

void isNodeText::onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event)
{
    cocos2d::ui::Text::onTouchMoved(touch, event);
    Node* parent = getParent();
    if (!_held || parent == nullptr) {
        return;
    }
    // Both points are converted to the parent's space so the label keeps up with the finger under
    // a scaled parent: at scale 2, a 10-point step moves it by 5.
    const cocos2d::Vec2 previous = parent->convertToNodeSpace(touch->getPreviousLocation());
    const cocos2d::Vec2 current = parent->convertToNodeSpace(touch->getLocation());
    setPosition(getPosition() + (current - previous));
    // Stays set after the finger lifts; of the methods here, init alone clears it.
    _moved = true;
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_ROI_LABEL_MOVED, nullptr, parent,
                                                                NSUI::kFrameQueue);
}

void isNodeText::onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event)
{
    cocos2d::ui::Text::onTouchEnded(touch, event);
    _held = false;
}

void isNodeText::onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event)
{
    cocos2d::ui::Text::onTouchCancelled(touch, event);
    _held = false;
}

} // namespace isImageSDK
