// isNodeOverlayText: a shadowed text in a corner of a render window that keeps
// itself up to date from one notification posted in the window's scope.
//
//   content id                      -> shown text (after each, the parent layout re-lays out)
//   9071 cursor value, JSON x y z   -> prefix "x:%.1f,y:%.1f,z:%.1f " suffix
//   9072 window/level, JSON ww wl   -> prefix ww " " wl " " suffix
//   9073 slice count, JSON index count
//                                   -> prefix index "/" count " " suffix; index < 0 with
//                                      count < 1 hides the text and keeps it
//   9074 plane name, 9077 position  -> prefix stringValue
//   9078 slab thickness             -> prefix floatValue "%.2f"
//   9110 a percentage               -> "(%.0f%%) " of floatValue x 100; above 0.999 hidden and emptied
//   any other id                    -> prefix value suffix, never changing
//   touch on a touchable 9072 text  -> 9023 (window/level input) in the window's scope
//
// Owner: the scene graph (create() autoreleases); the overlay actor places it
// and sets its window right after create. Main loop only.
//
// Notification ids written by number above and below: 9023 `CMD_WL_EDIT`, 9071 `CMD_CURSOR_VALUE`,
// 9072 `CMD_OVERLAY_WW_WL`, 9073 `CMD_SLICE_COUNT_TEXT`, 9074 `CMD_OVERLAY_PLANE_NAME`,
// 9077 `CMD_OVERLAY_POSITION`, 9078 `CMD_OVERLAY_THICKNESS`, 9110 `CMD_OVERLAY_ROI_TEXT`.
#pragma once

#include "isNodeObject.h"
#include "isNodeOverlay.h"

#include "NSText.h"
#include "UIJson.h"

#include <string>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isNodeOverlayText : public NSUI::NSText, public isNodeOverlay, public isNodeObject, public NSUI::UIJson
{
public:
    static isNodeOverlayText* create();
    bool init() override;
    using NSUI::NSText::getString;
    using NSUI::NSText::setString;

    // Not owned: the render window whose scope the text listens and posts in.
    void setScope(cocos2d::Node* window) { _scope = window; }
    cocos2d::Node* getScope() const { return _scope; }

    void setContent(const std::string& value, const std::string& prefix, const std::string& suffix, unsigned int id,
                    bool touchable);
    // Shows prefix + text + suffix; the stored value stays.
    void setValue(const std::string& text);
    const std::string& getValue() const { return _value; }
    // The id of the last content, followed or not (9113 `CMD_OVERLAY_LABEL` after init): the
    // overlay actor finds its corner-tag items by it.
    unsigned int getContentId() const { return _contentId; }

    void cleanup() override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

protected:
    isNodeOverlayText() : isNodeOverlay(Kind::Text) {}
    ~isNodeOverlayText() override;

private:
    // Touch off, texts emptied, observers dropped.
    void reset();
    void show(const std::string& middle);
    void relayoutParent();

    std::string _prefix;
    std::string _suffix;
    std::string _value;
    bool _touchable = false;
    unsigned int _contentId = NSUI::CMD_OVERLAY_LABEL;
    cocos2d::Node* _scope = nullptr; // not owned
};

} // namespace isImageSDK
