/*
 * Turns a button into a cine control tied to one window through the notification centre.
 * setCommand picks the ids to follow and the pictures, a press posts the matching command, and the
 * notifications that come back swap the picture or the visibility. The scope must be set before
 * setCommand, because both the observers and the z order are taken from it there. setIconSize
 * scales by the texture height that setCommand recorded, so it belongs after it.
 */
#include "isNodeOverlaySprite.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "ui/Layout.h"

#include <algorithm>

namespace isImageSDK {

isNodeOverlaySprite* isNodeOverlaySprite::create()
{
    auto* button = new isNodeOverlaySprite();
    if (!button->init()) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

isNodeOverlaySprite::~isNodeOverlaySprite()
{
    // The observers capture this, so one left behind would call a destroyed button. Asking for an
    // existing centre avoids creating one during shutdown.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

bool isNodeOverlaySprite::init()
{
    if (!cocos2d::ui::Button::init()) {
        return false;
    }
    _iconSize = 10;
    _textureHeight = 10;
    _commandId = NSUI::CMD_OVERLAY_LABEL;
    setAnchorPoint(cocos2d::Vec2(1.0f, 0.0f));
    _iconSized = false;
    return true;
}

void isNodeOverlaySprite::follow(unsigned int id)
{
    // The scope is read at registration; a later setScope does not move observers already added.
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        this, _scope,
        [this](cocos2d::Ref* sender, unsigned int followed, NSUI::NSNotificationData* data) {
            onNotification(sender, followed, data);
        },
        id);
}

void isNodeOverlaySprite::setCommand(const std::string& normalImage, const std::string& selectedImage,
                                     unsigned int id, const std::string& disabledImage)
{
    // Old observers go first, so that a button given a new command stops reacting to the previous
    // one.
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
    switch (id) {
    case NSUI::CMD_CINE_STATE:
        follow(NSUI::CMD_CINE_STATE);
        follow(NSUI::CMD_CINE_STATE_BUTTON_VISIBLE);
        _commandId = id;
        break;
    case NSUI::CMD_CINE_PRIOR:
        follow(NSUI::CMD_CINE_PRIOR_BUTTON_VISIBLE);
        _commandId = id;
        break;
    case NSUI::CMD_CINE_NEXT:
        follow(NSUI::CMD_CINE_NEXT_BUTTON_VISIBLE);
        _commandId = id;
        break;
    default:
        break;
    }
    loadTextures(normalImage, selectedImage, disabledImage);
    // A missing picture has no height: keep the last one, so the icon scale
    // stays finite.
    const int height = static_cast<int>(getNormalTextureSize().height);
    if (height >= 1) {
        _textureHeight = height;
    }
    if (_scope != nullptr) {
        // One above the window's own order, so the button is drawn over the image.
        setGlobalZOrder(_scope->getGlobalZOrder() + 1.0f);
    }
    if (auto* layout = dynamic_cast<cocos2d::ui::Layout*>(getParent())) {
        layout->requestDoLayout();
    }
}

void isNodeOverlaySprite::setIconSize(float size)
{
    // The cast drops the fraction, so 0.4 becomes 0 and is raised to 1; this keeps the scale above
    // zero and its inverse below finite.
    _iconSize = std::max(1, static_cast<int>(size));
    // For an icon of 20 and a texture 40 high the scale is 20 / 40 * 0.8 = 0.4, the touch scale
    // 2.5 and the reported box 30 by 20.
    const float scale = static_cast<float>(_iconSize) / static_cast<float>(_textureHeight) * 0.8f;
    setScale(scale);
    setTouchScaled(1.0f / scale);
    _reportedSize = cocos2d::Size(static_cast<float>(_iconSize) * 1.5f, static_cast<float>(_iconSize));
    _iconSized = true;
}

const cocos2d::Size& isNodeOverlaySprite::getContentSize() const
{
    return _iconSized ? _reportedSize : Button::getContentSize();
}

void isNodeOverlaySprite::cleanup()
{
    Button::cleanup();
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
}

bool isNodeOverlaySprite::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    const bool taken = Button::onTouchBegan(touch, event);
    if (!taken) {
        return false;
    }
    unsigned int posted = 0;
    switch (_commandId) {
    case NSUI::CMD_CINE_STATE: posted = NSUI::CMD_CINE_TOGGLE; break;
    case NSUI::CMD_CINE_PRIOR: posted = NSUI::CMD_CINE_PRIOR; break;
    case NSUI::CMD_CINE_NEXT: posted = NSUI::CMD_CINE_NEXT; break;
    default: break;
    }
    // A button without a cine command leaves posted at 0: it sends nothing but still takes the
    // touch.
    if (posted != 0) {
        NSUI::NSNotificationCenter::getInstance()->postNotification(this, posted, nullptr, _scope, NSUI::kBatchQueue);
    }
    return true;
}

void isNodeOverlaySprite::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    // A notification without data counts as 0, which means the play image or a hidden button.
    const int value = data != nullptr ? data->getIntValue() : 0;
    switch (id) {
    case NSUI::CMD_CINE_STATE: {
        const char* image = value > 0 ? kPauseImage : kPlayImage;
        loadTextureNormal(image);
        // The pressed picture changes along with the normal one, so a press does not flash the
        // other state's image.
        loadTexturePressed(image);
        break;
    }
    case NSUI::CMD_CINE_STATE_BUTTON_VISIBLE:
    case NSUI::CMD_CINE_PRIOR_BUTTON_VISIBLE:
    case NSUI::CMD_CINE_NEXT_BUTTON_VISIBLE:
        setVisible(value >= 1);
        break;
    default:
        break;
    }
}

} // namespace isImageSDK
