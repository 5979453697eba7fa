/*
 * Makes a button ask for a second press by hanging an ArmedMark on it, whose presence is the armed
 * state. press() adds the mark, changes the button's look and starts a timer; a second press, the
 * timer or the owner ends in disarm(), which restores the look from the mark.
 */
#include "NSConfirmButton.h"

#include "2d/Sprite.h"
#include "ui/Button.h"

namespace NSUI {

namespace {

const cocos2d::Color3B kArmedGround(200, 30, 30);
const cocos2d::Color3B kArmedText(255, 255, 255);
constexpr const char* kDisarmKey = "NSConfirmButton.disarm";

// What the button showed before it was armed.
class ArmedMark : public cocos2d::Node
{
public:
    static ArmedMark* create(const cocos2d::ui::Button& button)
    {
        auto* mark = new ArmedMark();
        mark->init();
        mark->autorelease();
        mark->setName(NSConfirmButton::kArmedName);
        mark->title = button.getTitleText();
        mark->titleColour = button.getTitleColor();
        if (button.getRendererNormal() != nullptr) {
            mark->ground = button.getRendererNormal()->getColor();
        }
        return mark;
    }

    std::string title;
    cocos2d::Color3B titleColour;
    cocos2d::Color3B ground = cocos2d::Color3B::WHITE;
};

} // namespace

bool NSConfirmButton::isArmed(const cocos2d::ui::Button* button)
{
    return button != nullptr && button->getChildByName(kArmedName) != nullptr;
}

bool NSConfirmButton::press(cocos2d::ui::Button* button, const std::string& armedTitle)
{
    if (button == nullptr) {
        return false;
    }
    if (isArmed(button)) {
        disarm(button);
        return true;
    }
    // The mark copies title and colours as it is created, so it must come before the changes
    // below.
    button->addChild(ArmedMark::create(*button));
    button->setTitleText(armedTitle);
    button->setTitleColor(kArmedText);
    if (button->getRendererNormal() != nullptr) {
        button->getRendererNormal()->setColor(kArmedGround);
    }
    // Scheduled on the button: a button that goes takes its timer along.
    button->scheduleOnce([button](float) { disarm(button); }, kArmedSeconds, kDisarmKey);
    return false;
}

void NSConfirmButton::disarm(cocos2d::ui::Button* button)
{
    auto* mark = button != nullptr ? dynamic_cast<ArmedMark*>(button->getChildByName(kArmedName)) : nullptr;
    if (mark == nullptr) {
        return;
    }
    // Without this, a button armed at 0 s, disarmed at 2 s and armed again at 3 s could be
    // disarmed by the old timer at 5 s instead of 8 s.
    button->unschedule(kDisarmKey);
    button->setTitleText(mark->title);
    button->setTitleColor(mark->titleColour);
    if (button->getRendererNormal() != nullptr) {
        button->getRendererNormal()->setColor(mark->ground);
    }
    // Comes last, since removal may free the mark whose values were just read.
    mark->removeFromParent();
}

} // namespace NSUI
