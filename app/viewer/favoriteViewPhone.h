// favoriteViewPhone: one favourite DICOM file on a screen of its own, the
// phone layout of the favourite view. The layout "favoriteView.csb" (from the
// phone folder) covers the window with a 59-high title bar and a 99-high
// bottom bar of buttons; the image pane (the appManager's multi-pane viewer,
// made on the first valid file and kept) lies between them, and the tool
// disk stands in for the desktop view's menus. Reading a file, the message
// panel, the window dialog, the tag list and the capture are the desktop
// view's steps (favoriteView's statics), taken here with this screen's
// area, panel name and scenes.
//
// Event sequence -> what fires
//   "goBack" or the back key      -> the scene popped
//   "favorite"                    -> the phone favourites screen pushed (the desktop one without the phone flag)
//   "btnCmdSend", a file shown    -> the send scene pushed with the file; without one nothing
//   "dcmInfo"                     -> the tag list scene of the pane's file (path of 3+ characters)
//   "arrow" / "remove"            -> 9034 / 9045 to the viewer, with a viewer
//   "favoriteDicom"               -> 9102 broadcast to the last activated pane, whose
//                                    9103 record is saved as a favourite (type 2)
//   "captureScreen"               -> the pane's rectangle captured (1004), the capture sound
//   "wwwl" / "roi"                -> the tool disk's image / measurement panel opened
//   "view", "removeImage",
//   "nextImage", "priorImage"     -> nothing (wired without an action)
//   touch on the view             -> an open tool disk closes; the touch goes on to the pane
//   9097 (while on stage)         -> the activated pane remembered
//   9023 (viewer scope)           -> the window dialog scene, prefilled
//   9024 (on stage, or from the
//   dialog this view opened)      -> the pane's window
//   9103 (while on stage)         -> the favourite saved
//
// Owner: its scene (createScene); the phone favourites screen pushes it and
// calls openFile. Main loop only.
//
// Notification ids written by number above and below: 1004 `NOTIFY_CAPTURE_SAVED`,
// 9023 `CMD_WL_EDIT`, 9024 `CMD_WL_ENTERED`, 9034 `CMD_TOOL_SELECT`, 9045 `CMD_ROI_REMOVE`,
// 9097 `CMD_VIEWER_ACTIVATED`, 9102 `CMD_FAVORITE_VIEWER`, 9103 `CMD_FAVORITE_REQUEST`.
#pragma once

#include "windowPreset.h"

#include "NSLayout.h"

#include <string>
#include <vector>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {
class appManager;
class isImageData;
class isViewerMulti;
} // namespace isImageSDK

class toolDisk;

class favoriteViewPhone : public NSUI::NSLayout
{
public:
    static constexpr const char* kLayoutFile = "favoriteView.csb"; // the phone folder's, whatever the search order
    static constexpr const char* kRootName = "root";
    static constexpr const char* kMessageName = "favoriteViewPhoneMsg";
    static constexpr const char* kSendTitle = "favoriteDicom";
    static constexpr int kViewTag = 10000;
    static constexpr int kButtonZOrder = 1000;
    static constexpr int kMessageZOrder = 0;
    static constexpr float kBottomBarHeight = 99.0f;
    static constexpr float kBarsHeight = 158.0f; // the bottom bar and the 59-high title bar

    // A scene (back key on) holding a new view of the window's size, its
    // buttons set up, tagged kViewTag.
    static cocos2d::Scene* createScene();
    static favoriteViewPhone* create();

    bool init() override;
    // Observers and the buttons of the layout.
    void setupButtons();
    // Shows one DICOM file; a missing or unreadable file changes nothing on
    // screen, a too large one shows the message.
    void openFile(const std::string& path);
    void showMessage(const std::string& text);
    void loadPresets(int modality);
    // The disk, made on first use with this view's presets.
    toolDisk* getToolDisk();
    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;

    // The pane's area: between the bottom bar and the title bar.
    cocos2d::Rect viewerArea() const;
    isImageSDK::isViewerMulti* getViewer() const { return _viewer; }
    const std::string& getCurrentPath() const { return _currentPath; }
    const std::vector<windowPreset>& getPresets() const { return _presets; }
    unsigned int getActiveViewerId() const { return _activeViewerId; }

protected:
    favoriteViewPhone() = default;
    ~favoriteViewPhone() override;

private:
    void observe(unsigned int id, void* scope);
    void openSend();

    std::vector<windowPreset> _presets;
    isImageSDK::isViewerMulti* _viewer = nullptr; // held by the manager
    isImageSDK::appManager* _manager = nullptr;   // retained
    unsigned int _activeViewerId = 0;
    std::string _currentPath;
    isImageSDK::isImageData* _image = nullptr;    // retained: the manager only points at it
    // The window dialog this view opened: its 9024 arrives while its own
    // scene is still the running one, so it is known by its sender.
    unsigned int _dialogId = 0;
};
