/*
 * Shows short messages over the running scene and places a control's root widget.
 * UIControlBase::showMessage builds its box with messageBox, while the free showMessageBox goes
 * through a messageView holder. Both look for their node by name in the running scene first, so
 * repeated messages reuse it, and both do nothing when no scene is running.
 */
#include "UIControlBase.h"

#include "messageView.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "ui/Layout.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Text.h"

namespace NSUI {

namespace {
const cocos2d::Color3B kBoxColor(88, 88, 88);
constexpr uint8_t kBoxOpacity = 233;
constexpr float kTextSize = 23.0f;
constexpr float kBoxWidthFraction = 0.8f;
constexpr const char* kHolderName = "ns_fun_messageBox";
} // namespace

// Builds the box without size or place; showMessage sets those once it is in the scene. The box
// comes back autoreleased, so the caller must add it to a parent to keep it.
cocos2d::ui::Layout* UIControlBase::messageBox()
{
    auto* box = cocos2d::ui::Layout::create();
    if (box == nullptr) {
        return nullptr;
    }
    box->setName(kMessageBoxName);
    box->setBackGroundColorType(cocos2d::ui::Layout::BackGroundColorType::SOLID);
    box->setBackGroundColor(kBoxColor);
    box->setBackGroundColorOpacity(kBoxOpacity);

    auto* text = cocos2d::ui::Text::create("", "", kTextSize);
    text->setName(kMessageTextName);
    text->setTextColor(cocos2d::Color4B::WHITE);
    text->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
    text->enableShadow(cocos2d::Color4B::BLACK, cocos2d::Size(2.0f, -2.0f), 0);
    // A percent position keeps the text in the middle when showMessage sizes the box later.
    text->setPositionType(cocos2d::ui::Widget::PositionType::PERCENT);
    text->setPositionPercent(cocos2d::Vec2(0.5f, 0.5f));
    box->addChild(text, kMessageTextZOrder);
    return box;
}

void UIControlBase::showMessage(const std::string& text, float seconds)
{
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    if (scene == nullptr) {
        return;
    }
    // The box belongs to the scene, so a new scene gets a new one, while a second message in the
    // same scene only replaces the text.
    cocos2d::Node* box = scene->getChildByName(kMessageBoxName);
    if (box == nullptr) {
        box = messageBox();
        if (box == nullptr) {
            return;
        }
        scene->addChild(box);
        box->setName(kMessageBoxName);
        // In a window of 1000 by 600 the box is centred at (500, 90) and is 800 wide.
        box->setPosition(windowFraction(0.5f, 0.15f));
        const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
        box->setContentSize(cocos2d::Size(window.width * kBoxWidthFraction, kMessageBoxHeight));
        box->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        box->setLocalZOrder(kMessageBoxZOrder);
    }
    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(box->getChildByName(kMessageTextName))) {
        label->setString(text);
    }
    // A reused box may have been hidden since its last message.
    if (!box->isVisible()) {
        box->setVisible(true);
    }
    scene->setMessageNode(box, seconds);
}

cocos2d::Vec2 UIControlBase::windowFraction(float fx, float fy) const
{
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    return cocos2d::Vec2(window.width * fx, window.height * fy);
}

void UIControlBase::setRelativeLayout(int align, const std::string& relativeName, const cocos2d::ui::Margin& margin)
{
    auto* widget = dynamic_cast<cocos2d::ui::Widget*>(_controlRoot);
    // A missing root or one that is no widget is ignored, as is an align outside 1 to 9; 0, the
    // engine's NONE, is therefore left out too.
    if (widget == nullptr || align < 1 || align > 9) {
        return;
    }
    auto* parameter = cocos2d::ui::RelativeLayoutParameter::create();
    parameter->setAlign(static_cast<cocos2d::ui::RelativeLayoutParameter::RelativeAlign>(align));
    parameter->setRelativeName(relativeName);
    parameter->setMargin(margin);
    widget->setLayoutParameter(parameter);
}

void showMessageBox(const std::string& text, float seconds)
{
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    if (scene == nullptr) {
        return;
    }
    // A node of that name but of another type counts as not found, and a holder is added beside
    // it.
    auto* holder = dynamic_cast<messageView*>(scene->getChildByName(kHolderName));
    if (holder == nullptr) {
        holder = messageView::create();
        holder->setName(kHolderName);
        scene->addChild(holder);
        // A new holder is given its scene before its first message.
        holder->setScene(scene);
    }
    holder->showMessage(text, seconds);
}

} // namespace NSUI
