/*
 * Shows a single busy layer that is driven directly or through notifications. getInstance builds
 * it, and init sizes it to the visible area, subscribes it to the text and progress notifications
 * and starts the spinner. Both notifications arrive in onNotification, which passes text on to
 * setText and handles progress itself; each label is created on first use, found again by its tag
 * and then only rewritten. removeInstance undoes all this, and getInstance calls it first when
 * isOrphan finds the old layer off the stage.
 */
#include "NSActivity.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Label.h"
#include "2d/RepeatForever.h"
#include "2d/RotateBy.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "ui/Button.h"

namespace NSUI {

namespace {

NSActivity* s_instance = nullptr; // holds one reference while shown

constexpr const char* kSpinnerImage = "UIRes/rotation.png";
constexpr float kTurnSeconds = 2.0f;
constexpr float kTextSize = 40.0f;
constexpr float kProgressSize = 30.0f;
constexpr float kButtonTitleSize = 25.0f;
constexpr float kBackGroundOpacity = 0.7f;

} // namespace

NSActivity* NSActivity::getInstance(cocos2d::Node* parent)
{
    if (s_instance != nullptr && s_instance->isOrphan()) {
        removeInstance();
    }
    if (s_instance != nullptr) {
        return s_instance;
    }
    auto* activity = new NSActivity();
    activity->autorelease();
    if (!activity->init()) {
        return nullptr;
    }
    // The count is 1 from new, with an autorelease pending, and this raises it to 2. Once the pool
    // drains, the reference behind s_instance remains, whether or not a parent was given.
    activity->retain();
    s_instance = activity;
    if (parent != nullptr) {
        parent->addChild(activity);
    }
    return activity;
}

NSActivity* NSActivity::getInstanceIfShown()
{
    return s_instance;
}

void NSActivity::removeInstance()
{
    NSActivity* activity = s_instance;
    if (activity == nullptr) {
        return;
    }
    // Cleared before the teardown, so a nested removeInstance returns at once and nothing can
    // obtain the indicator while it is being taken apart.
    s_instance = nullptr;
    if (NSNotificationCenter* center = NSNotificationCenter::getInstanceIfExists()) {
        // The observers' callbacks capture a raw this, so they have to be gone before the
        // indicator is released.
        center->removeAllObservers(activity);
    }
    if (cocos2d::Node* spinner = activity->getChildByTag(kSpinnerTag)) {
        spinner->stopAllActions();
    }
    activity->stopAllActions();
    activity->removeAllChildrenWithCleanup(true);
    activity->removeFromParent();
    // Gives back the reference taken in getInstance. It kept the object alive through
    // removeFromParent, which drops the parent's own; activity must not be used after this.
    activity->release();
}

void NSActivity::hideIfShown()
{
    removeInstance();
}

bool NSActivity::isOrphan() const
{
    // An indicator may be added to a node that is not on the stage yet. _hasEntered keeps that one
    // from counting as an orphan merely because it is not running so far.
    return getParent() == nullptr || (_hasEntered && !isRunning());
}

bool NSActivity::init()
{
    if (!Layout::init()) {
        return false;
    }
    _text.clear();
    _textColor = cocos2d::Color4B::BLUE;
    // Children are placed relative to this size. At 1280 x 720 the spinner sits at (640, 360), the
    // message at (640, 460) and a button at (640, 210).
    setContentSize(cocos2d::Director::getInstance()->getVisibleSize());
    setAnchorPoint(cocos2d::Vec2::ZERO);
    setPosition(cocos2d::Vec2::ZERO);
    enableBKColor(cocos2d::Color3B::WHITE, kBackGroundOpacity);
    setName("activity");
    setLocalZOrder(kZOrder);
    setTouchEnabled(true);

    NSNotificationCenter* center = NSNotificationCenter::getInstance();
    const auto callback = [this](cocos2d::Ref* sender, unsigned int id, NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    center->addObserver(this, nullptr, callback, NOTIFY_ACTIVITY_PROGRESS);
    center->addObserver(this, nullptr, callback, NOTIFY_ACTIVITY_TEXT);

    // A missing image leaves the indicator without its spinner.
    if (cocos2d::Sprite* spinner = cocos2d::Sprite::create(kSpinnerImage)) {
        const cocos2d::Size size = getContentSize();
        spinner->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        spinner->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
        addChild(spinner, 0, kSpinnerTag);
        spinner->runAction(cocos2d::RepeatForever::create(cocos2d::RotateBy::create(kTurnSeconds, 360.0f)));
    }
    return true;
}

void NSActivity::onEnter()
{
    Layout::onEnter();
    _hasEntered = true;
}

void NSActivity::setText(const std::string& text)
{
    _text = text;
    if (auto* label = dynamic_cast<cocos2d::Label*>(getChildByTag(kTextTag))) {
        // Only the string changes. The colour is applied when a label is created, so a
        // setTextColor after the first text leaves this label as it is.
        label->setString(text);
        return;
    }
    cocos2d::Label* label = cocos2d::Label::createWithSystemFont(text, "", kTextSize, cocos2d::Size::ZERO);
    const cocos2d::Size size = getContentSize();
    label->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 + 100));
    label->setTextColor(_textColor);
    addChild(label, 0, kTextTag);
}

void NSActivity::addButton(const std::string& title, const cocos2d::Color3B& color)
{
    cocos2d::ui::Button* button = cocos2d::ui::Button::create();
    button->setTitleText(title);
    button->setTitleColor(color);
    button->setTitleFontSize(kButtonTitleSize);
    const cocos2d::Size size = getContentSize();
    button->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 - 150));
    button->addClickEventListener([this](cocos2d::Ref*) {
        NSNotificationCenter::getInstance()->postNotification(this, NOTIFY_SHARE_STATE, nullptr, nullptr, NSUI::kBatchQueue);
    });
    // The spinner and labels have z-order 0, so the button, at 10501 by default, is drawn above
    // them.
    addChild(button, getLocalZOrder() + 1);
}

void NSActivity::onNotification(cocos2d::Ref* sender, unsigned int id, NSNotificationData* data)
{
    if (data == nullptr) {
        return;
    }
    if (id == NOTIFY_ACTIVITY_TEXT) {
        setText(data->getStringValue());
        return;
    }
    if (id != NOTIFY_ACTIVITY_PROGRESS) {
        return;
    }
    const std::string progress = std::to_string(data->getIntValue());
    if (auto* label = dynamic_cast<cocos2d::Label*>(getChildByTag(kProgressTag))) {
        label->setString(progress);
        return;
    }
    cocos2d::Label* label = cocos2d::Label::createWithSystemFont(progress, "", kProgressSize, cocos2d::Size::ZERO);
    const cocos2d::Size size = getContentSize();
    label->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
    label->setTextColor(_textColor);
    // Shares the spinner's centre and z-order; being added later, the number is drawn on top of
    // it.
    addChild(label, 0, kProgressTag);
}

} // namespace NSUI
