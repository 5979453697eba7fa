// isNodeOverlaySprite: a cine button of a render window's overlay (play/pause,
// previous, next). It posts the cine commands and follows the cine state, both
// in its window's scope, so several panes do not drive each other.
//
//   command  posts on press   follows
//   9047     9046 (toggle)    9047 (pause image while playing, play image else),
//                             9050 (shown when intValue >= 1)
//   9048     9048             9051 (shown when intValue >= 1)
//   9049     9049             9052 (shown when intValue >= 1)
//
// Its reported content size is the icon's row box (1.5 x icon by icon), not
// the scaled texture, so the overlay's layouts place it by that.
//
// Owner: the scene graph (create() autoreleases); the overlay actor sets its
// window right after create. Main loop only.
//
// Notification ids written by number above and below: 9046 `CMD_CINE_TOGGLE`,
// 9047 `CMD_CINE_STATE`, 9048 `CMD_CINE_PRIOR`, 9049 `CMD_CINE_NEXT`,
// 9050 `CMD_CINE_STATE_BUTTON_VISIBLE`, 9051 `CMD_CINE_PRIOR_BUTTON_VISIBLE`,
// 9052 `CMD_CINE_NEXT_BUTTON_VISIBLE`.
#pragma once

#include "isNodeObject.h"
#include "isNodeOverlay.h"

#include "UIJson.h"

#include "ui/Button.h"

#include <cstdint>
#include <string>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isNodeOverlaySprite : public cocos2d::ui::Button, public isNodeOverlay, public isNodeObject, public NSUI::UIJson
{
public:
    static constexpr const char* kPlayImage = "imageSDK/play.png";
    static constexpr const char* kPauseImage = "imageSDK/pause.png";

    static isNodeOverlaySprite* create();
    bool init() override;

    // Not owned: the render window whose scope the button listens and posts in.
    void setScope(cocos2d::Node* window) { _scope = window; }
    cocos2d::Node* getScope() const { return _scope; }

    void setCommand(const std::string& normalImage, const std::string& selectedImage, unsigned int id,
                    const std::string& disabledImage);
    // Icon size in pixels, at least 1.
    void setIconSize(float size);
    int getIconSize() const { return _iconSize; }
    int getTextureHeight() const { return _textureHeight; }

    // The row box once setIconSize ran; the button's own size before.
    const cocos2d::Size& getContentSize() const override;
    void cleanup() override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

protected:
    isNodeOverlaySprite() : isNodeOverlay(Kind::Button) {}
    ~isNodeOverlaySprite() override;

private:
    void follow(unsigned int id);

    cocos2d::Node* _scope = nullptr; // not owned
    int32_t _iconSize = 10;
    int32_t _textureHeight = 10;
    cocos2d::Size _reportedSize;
    bool _iconSized = false;
};

} // namespace isImageSDK
