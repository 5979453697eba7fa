// editWW: the window width/level dialog. The user types the display window
// either as width and level or as its lower and upper bound (min and max);
// typing in one pair rewrites the other. Accepting posts the width and level
// as 9024 (CMD_WL_ENTERED, JSON "ww" then "wl", "%.6f", scope 0) to the screen
// that opened it, which applies them to its current pane.
//
// The screens open it with createWindow: a full-window NSResponseWindow named
// kWindowName that swallows every touch, holding the dialog (kNodeName) with
// its panel anchored middle-top; the screen adds the window and prefills the
// dialog with setWindowLevel. Looking for a direct child kWindowName tells a
// screen a dialog is already open. Without the layout there is no window:
// createWindow gives null.
//
// Event sequence -> what fires
//   typing in "editWW" or "editWL"   -> width > 0: min and max rewritten (4 decimals)
//   typing in "editMin" or "editMax" -> max > min: width and level rewritten
//   Escape or "btn_back" clicked      -> valid: one 9024, the window removed;
//                                        width <= 0: "editWWError" toast, stays;
//                                        min > max: "editMinMaxError" toast, stays
//
// Owner: the pop-up window it sits in. Main loop only.
//
// Notification ids written by number above and below: 9024 `CMD_WL_ENTERED`.
#pragma once

#include "UIControlBase.h"
#include "UIControlGenerater.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "NSTextField.h"

#include "2d/Node.h"

#include <string>

class editWW : public cocos2d::Node,
               public NSUI::UIControlGenerater,
               public NSUI::UILocalConfig,
               public NSUI::UIControlBase,
               public NSUI::UIJson
{
public:
    static constexpr const char* kNodeName = "editWW_view";
    static constexpr const char* kWindowName = "editWW";
    static constexpr const char* kPanelFile = "editWW.csb";
    static constexpr const char* kBackButton = "btn_back";
    static constexpr const char* kWidthField = "editWW";
    static constexpr const char* kLevelField = "editWL";
    static constexpr const char* kMinField = "editMin";
    static constexpr const char* kMaxField = "editMax";
    static constexpr float kMessageSeconds = 1.5f;
    static constexpr int kBackZOrder = 1001;

    static editWW* create();
    // The pop-up: a response window named kWindowName holding a built
    // dialog; null when the layout is missing.
    static cocos2d::Node* createWindow();

    bool init() override;
    // Texts, the back button and the four fields (needs the layout).
    void buildForm();
    // Prefill: all four written "%.0f".
    void setWindowLevel(float width, float level);
    // Validates and posts 9024; false (with a toast) when refused, and
    // false without a layout.
    bool apply();
    // Escape: apply, and on success close. Always consumes the key.
    bool onResponseReturn() override;
    void onBackClicked(cocos2d::Ref* sender);
    void onFieldEvent(cocos2d::Ref* sender, NSUI::NSTextField::EventType type);
    void cleanup() override;

    NSUI::NSTextField* getField(const char* name) const;
    cocos2d::Node* getPanel() const { return _panel; }

protected:
    editWW() = default;
    ~editWW() override = default;

private:
    void addField(const char* placeholderNode, const char* name, const char* promptKey);
    float readField(const char* name) const;
    void writeField(const char* name, const std::string& text);
    // Removes the pop-up window, or the dialog when it stands alone; both
    // are freed when the frame ends.
    void close();

    cocos2d::Node* _panel = nullptr; // a child: the layout
};
