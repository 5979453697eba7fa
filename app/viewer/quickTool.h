// quickTool: the bar of four icons that sits on the current image pane of a
// viewer screen: maximise or restore the pane, save the shown image as a
// favourite, capture the pane, open the DICOM information menu. It speaks only
// through notifications: the pane and the screen carry the requests out.
//
//   button      picture                                   x in the bar
//   "max"       "res/fullscreen.png" / "_exit" maximised  x0
//   "capture"   "res/cameraBlue.png"                      x0 + 30
//   "favorite"  "res/favoriteBlue.png"                    x0 + 60
//   "info"      "res/dcmInfoBlue.png"                     x0 + 90
//   x0 = trunc(bar width - 125), every button at y 0, scale 0.5.
//
// Event -> what is posted (scope 0, sender none)
//   tap "info"      -> 2029 NOTIFY_SHOW_DICOM_MENU (batch queue)
//   tap "capture"   -> 2030 NOTIFY_CAPTURE_CURRENT_VIEW (batch queue)
//   tap "favorite"  -> 9102 CMD_FAVORITE_VIEWER broadcast, uintValue = the pane's id
//   tap "max"       -> 9100 CMD_MAXIMIZE_VIEWER, uintValue = the pane's id,
//                      JSON "x","y","w","h" = the screen's image area
//   9101 heard      -> "max" shows the restore picture while maximised
//
// Owner: the viewer screen, which makes it on the first 9097 and moves it to
// each pane that becomes current. Main loop only.
//
// Notification ids written by number above and below: 9097 `CMD_VIEWER_ACTIVATED`, 9101 `CMD_MAXIMIZE_STATE`.
#pragma once

#include "2d/Node.h"
#include "math/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cocos2d {
namespace ui {
class Button;
}
} // namespace cocos2d

namespace NSUI {
class NSNotificationData;
}

class quickTool : public cocos2d::Node
{
public:
    static constexpr const char* kMax = "max";
    static constexpr const char* kFavorite = "favorite";
    static constexpr const char* kCapture = "capture";
    static constexpr const char* kInfo = "info";
    static constexpr const char* kMaxImage = "res/fullscreen.png";
    static constexpr const char* kRestoreImage = "res/fullscreen_exit.png";
    static constexpr const char* kFavoriteImage = "res/favoriteBlue.png";
    static constexpr const char* kCaptureImage = "res/cameraBlue.png";
    static constexpr const char* kInfoImage = "res/dcmInfoBlue.png";
    static constexpr float kRightReach = 125.0f; // x0 = width - this
    static constexpr float kStep = 30.0f;
    static constexpr float kLift = 5.0f; // above the pane's bottom edge
    static constexpr float kButtonScale = 0.5f;
    static constexpr int kButtonZOrder = 500;

    static quickTool* create();
    bool init() override;

    void buildButtons();
    // Takes the pane's size, sits on its bottom-left corner (5 above) in
    // world space, remembers its id and shows itself.
    void attachToViewer(cocos2d::Node* pane);
    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    // The screen's image area, sent with "max".
    void setArea(const cocos2d::Rect& area) { _area = area; }
    const cocos2d::Rect& getArea() const { return _area; }
    uint32_t getViewerId() const { return _viewerId; }

    // The "max" request's payload for an area.
    static std::string areaJson(const cocos2d::Rect& area);

protected:
    quickTool() = default;
    ~quickTool() override;

private:
    void placeButtons();

    std::vector<cocos2d::ui::Button*> _buttons; // children, in creation order
    uint32_t _viewerId = 0;
    cocos2d::Rect _area;
};
