/*
 * Shows a row of icon buttons over a pane and turns a tap on one into a notification that others
 * act on. After create, buildButtons adds the buttons once, and attachToViewer then runs for each
 * new pane: it resizes the bar, lays the buttons out again and stores the id that later taps send.
 * The button names tie it together, since placement, tap handling and the picture swap all go by
 * them.
 */
#include "quickTool.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "ui/Button.h"

#include <cmath>
#include <cstdio>

namespace {

struct ButtonPlace
{
    const char* name;
    const char* image;
    float step; // in units of kStep from x0
};

// Creation order; the x of each is its own.
const ButtonPlace kButtons[] = {
    {quickTool::kMax, quickTool::kMaxImage, 0.0f},
    {quickTool::kFavorite, quickTool::kFavoriteImage, 2.0f},
    {quickTool::kCapture, quickTool::kCaptureImage, 1.0f},
    {quickTool::kInfo, quickTool::kInfoImage, 3.0f},
};

// Six decimals whatever the value, so 12.5 gives "12.500000". The largest finite float needs 47
// characters with its sign, which fits the buffer.
std::string fixed(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

} // namespace

quickTool* quickTool::create()
{
    auto* bar = new quickTool();
    if (!bar->init()) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

quickTool::~quickTool()
{
    // The observer's lambda holds a bare this, so it has to be removed before the memory goes.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}

bool quickTool::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    _viewerId = 0;
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        this, nullptr,
        [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
            onNotification(sender, id, data);
        },
        NSUI::CMD_MAXIMIZE_STATE);
    return true;
}

void quickTool::buildButtons()
{
    for (const ButtonPlace& place : kButtons) {
        auto* button = cocos2d::ui::Button::create(place.image);
        button->setName(place.name);
        // With a zero anchor, a position means the button's bottom-left corner, and scaling leaves
        // that corner in place.
        button->setAnchorPoint(cocos2d::Vec2::ZERO);
        button->setScale(kButtonScale);
        button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        addChild(button, kButtonZOrder);
        _buttons.push_back(button);
    }
    // The bar may still have no width here, which puts x0 at -125; attachToViewer places the
    // buttons again once the size is known.
    placeButtons();
}

void quickTool::placeButtons()
{
    // Cutting the fraction keeps the icons on whole units: a width of 512.6 gives 387, so "info"
    // lands at 387 + 3 * 30 = 477.
    const float x0 = std::trunc(getContentSize().width - kRightReach);
    for (const ButtonPlace& place : kButtons) {
        if (cocos2d::Node* button = getChildByName(place.name)) {
            button->setPosition(cocos2d::Vec2(x0 + place.step * kStep, 0.0f));
        }
    }
}

void quickTool::attachToViewer(cocos2d::Node* pane)
{
    if (pane == nullptr) {
        return;
    }
    setContentSize(pane->getContentSize());
    setAnchorPoint(cocos2d::Vec2::ZERO);
    const cocos2d::Mat4 toWorld = pane->getNodeToWorldTransform();
    // Elements 12 and 13 are the matrix's x and y translation, the pane's origin in world space. A
    // pane at (200, 100) puts the bar at (200, 105), provided the bar's parent has its own origin
    // at the world's, unscaled.
    setPosition(cocos2d::Vec2(toWorld.m[12], toWorld.m[13] + kLift));
    placeButtons();
    _viewerId = pane->getRefID();
    setVisible(true);
}

std::string quickTool::areaJson(const cocos2d::Rect& area)
{
    std::string json;
    NSUI::UIJson::setString(json, "x", fixed(area.origin.x));
    NSUI::UIJson::setString(json, "y", fixed(area.origin.y));
    NSUI::UIJson::setString(json, "w", fixed(area.size.width));
    NSUI::UIJson::setString(json, "h", fixed(area.size.height));
    return json;
}

void quickTool::onButtonClicked(cocos2d::Ref* sender)
{
    auto* button = dynamic_cast<cocos2d::ui::Button*>(sender);
    if (button == nullptr) {
        return;
    }
    auto* center = NSUI::NSNotificationCenter::getInstance();
    const std::string& name = button->getName();
    if (name == kInfo) {
        center->postNotification(nullptr, NSUI::NOTIFY_SHOW_DICOM_MENU, nullptr, nullptr, NSUI::kBatchQueue);
    } else if (name == kFavorite) {
        center->postBroadcast(NSUI::CMD_FAVORITE_VIEWER, _viewerId, NSUI::kFrameQueue);
    } else if (name == kCapture) {
        center->postNotification(nullptr, NSUI::NOTIFY_CAPTURE_CURRENT_VIEW, nullptr, nullptr, NSUI::kBatchQueue);
    } else if (name == kMax) {
        auto* data = new NSUI::NSNotificationData();
        data->setStringValue(areaJson(_area));
        data->setUintValue(_viewerId);
        center->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr, NSUI::kFrameQueue);
        data->release();
    }
}

void quickTool::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    if (id != NSUI::CMD_MAXIMIZE_STATE || data == nullptr) {
        return;
    }
    auto* button = dynamic_cast<cocos2d::ui::Button*>(getChildByName(kMax));
    if (button == nullptr) {
        return;
    }
    // The picture follows the reported state, not the tap: 0 or less means not maximised. All
    // three button states get the same image, so a press doesn't change the icon.
    const char* image = data->getIntValue() < 1 ? kMaxImage : kRestoreImage;
    button->loadTextures(image, image, image);
}
