// NSActivity: the busy indicator: one full-window layer that swallows
// touches, with a spinner ("UIRes/rotation.png", one clockwise turn every two
// seconds) in the middle, a message (1002 NOTIFY_ACTIVITY_TEXT or setText), a
// progress number (1001 NOTIFY_ACTIVITY_PROGRESS) and at most one button,
// whose press posts 1003 NOTIFY_SHARE_STATE. At most one exists.
//
// Children by tag: 1001 spinner (left out when its image is missing), 101
// message, 100 progress; the button has none.
//
// Lifecycle: hidden (no instance) -> shown (getInstance(parent)) -> hidden
// (removeInstance / hideIfShown). The instance pointer holds one reference.
// An indicator whose screen left the stage without removing it is an orphan:
// the next getInstance removes it and builds a fresh one on the new parent.
//
// Main loop only; workers drive it through the notification centre.
#pragma once

#include "ui/Layout.h"

#include <string>

namespace NSUI {

class NSNotificationData;

class NSActivity : public cocos2d::ui::Layout
{
public:
    static constexpr int kSpinnerTag = 1001;
    static constexpr int kTextTag = 101;
    static constexpr int kProgressTag = 100;
    static constexpr int kZOrder = 10500;

    // The indicator, made on parent when none is shown (parent is ignored
    // otherwise: the indicator does not move).
    static NSActivity* getInstance(cocos2d::Node* parent);
    // The shown indicator or null.
    static NSActivity* getInstanceIfShown();
    // Removes the indicator; nothing when none is shown.
    static void removeInstance();
    static void hideIfShown();

    bool init() override;

    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    void setTextColor(const cocos2d::Color4B& color) { _textColor = color; }
    const cocos2d::Color4B& getTextColor() const { return _textColor; }
    // A button below the spinner; a press posts 1003 `NOTIFY_SHARE_STATE` (batch queue, the
    // indicator as sender, no data, no scope).
    void addButton(const std::string& title, const cocos2d::Color3B& color);

    void onNotification(cocos2d::Ref* sender, unsigned int id, NSNotificationData* data);
    void onEnter() override;

protected:
    NSActivity() = default;
    ~NSActivity() override = default;

private:
    // Its screen left the stage while it was shown.
    bool isOrphan() const;

    cocos2d::Color4B _textColor = cocos2d::Color4B::BLUE;
    std::string _text;
    bool _hasEntered = false;
};

} // namespace NSUI
