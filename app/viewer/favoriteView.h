// favoriteView: the right-hand area of the favourites screen. It shows one
// saved DICOM image in a single pane (the appManager's multi-pane viewer,
// made on the first valid file and kept) beside an 80-wide tool bar at its
// right edge: selection, move and zoom, the five measurements and their
// removal, window/level with the modality's presets, colour tables, opacity
// curves, a capture of the pane and sending the file to a DICOM node. A file
// it cannot show leaves a message in the "favoriteMsg" panel instead.
//
// Event sequence -> what fires
//   any tool button while a menu is open -> that menu closes, nothing else
//   "btnCmdSend"                 -> the send pop-up, offering currentPath (even empty)
//   measurement button           -> 9040-9044 posted to the viewer (batch), with a viewer
//   "btnCmdSelection"/"Move"/"Zoom"/"RemoveROI" -> 9034/9037/9036/9045 to the viewer
//   "btnCmdWL"/"Clut"/"WLOpaticy" -> the menu at the button + (-100,-250)/(-100,-120)/(-100,+20)
//   "btnCmdCapture"              -> the current pane's rectangle captured to a file (1004)
//   "btnCmdTagList"              -> 9060 in the view's own scope
//   "btnCmdRemoveDicom"          -> nothing (the action is not settled)
//   touch on the view            -> open menus closed; the touch goes on to the pane
//   9023 (viewer scope)          -> the window dialog, prefilled, unless one is open
//   9024 (while on stage)        -> the current pane's window
//   9060 (the view's scope)      -> the DICOM tag list of the pane's file
//
// The static steps below are the ones the phone form of this view takes
// the same way (reading a file, the message panel, 9023, 9024, cleanup).
//
// Owner: the favourites screen, which adds it, calls setupToolBar once and
// openFile for each DICOM pick. Main loop only.
//
// Notification ids written by number above and below: 1004 `NOTIFY_CAPTURE_SAVED`, 9023 `CMD_WL_EDIT`,
// 9024 `CMD_WL_ENTERED`, 9034 `CMD_TOOL_SELECT`, 9036 `CMD_TOOL_ZOOM`, 9037 `CMD_TOOL_MOVE`,
// 9040 `CMD_ROI_LINE`, 9041 `CMD_ROI_POINT`, 9042 `CMD_ROI_ANGLE`, 9043 `CMD_ROI_CIRCLE`,
// 9044 `CMD_ROI_POLYGON`, 9045 `CMD_ROI_REMOVE`, 9060 `CMD_DCM_META_INFO`.
#pragma once

#include "windowPreset.h"

#include "NSLayout.h"

#include <string>
#include <vector>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {
class appManager;
class isDcmReader;
class isImageData;
class isViewerMulti;
} // namespace isImageSDK

class favoriteView : public NSUI::NSLayout
{
public:
    static constexpr const char* kToolBarFile = "2DFavoriteTool.csb";
    static constexpr const char* kMessageFile = "noSupport.csb";
    static constexpr const char* kMessageName = "favoriteMsg";
    static constexpr const char* kMessageText = "intro";
    static constexpr const char* kSelectFile = " Select a file from the list.";
    static constexpr const char* kNotValid = "Not Valid File";
    static constexpr const char* kTooLarge = "The size of image is tool large";
    static constexpr const char* kSendTitle = "favoriteDicom";
    static constexpr const char* kPlayButton = "btnCmdPlay";
    static constexpr int kToolWidth = 80;
    static constexpr int kButtonZOrder = 100;
    static constexpr int kMessageZOrder = 1000;
    static constexpr float kMessageFloor = 100.0f; // the panel centres in the area above this
    static constexpr float kSendShiftX = -300.0f;
    static constexpr int kPlaying = 2001;          // the play button's tag while a loop plays

    // What reading a favourite file gave.
    enum class FileCheck : int
    {
        EMPTY_PATH = 0,
        NOT_VALID = 1, // no image data or no slices
        TOO_LARGE = 2, // the first slice reaches the largest texture
        VALID = 3,
    };

    static favoriteView* create();
    bool init() override;
    // Observers, the tool bar and its buttons.
    void setupToolBar();
    // Shows one DICOM file, or the message that says why not.
    void openFile(const std::string& path);
    void showMessage(const std::string& text);
    void showOpacityMenu(bool show);
    void showClutMenu(bool show);
    void showWindowLevelMenu(bool show);
    void hideDicomMenu();
    // The presets of the modality; the window/level menu is dropped so that
    // it is made again with them.
    void loadPresets(int modality);
    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    // The manager (and with it the viewer) released once, observers removed.
    void cleanup() override;
    // Closes open menus; never takes the touch.
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;

    isImageSDK::isViewerMulti* getViewer() const { return _viewer; }
    isImageSDK::appManager* getAppManager() const { return _manager; }
    cocos2d::Node* getToolBar() const { return _toolBar; }
    const std::string& getCurrentPath() const { return _currentPath; }
    const std::vector<windowPreset>& getPresets() const { return _presets; }
    // The pane's area: the view left of the tool bar.
    cocos2d::Rect viewerArea() const;

    // ---- Steps shared with the phone form --------------------------------
    // Reads path with a new DICOM reader handed to the caller in reader
    // (released by the caller; null for an empty path). The image and its
    // first slice's modality are set on VALID only.
    static FileCheck readFile(const std::string& path, isImageSDK::isDcmReader*& reader,
                              isImageSDK::isImageData*& image, int& modality);
    // The message panel panelName, a direct child of view at zOrder, made
    // from kMessageFile when text is not empty, centred above kMessageFloor;
    // shown with text, hidden without. The viewer (when any) is hidden.
    static void showMessageOn(cocos2d::Node* view, const char* panelName, int zOrder, const std::string& text,
                              isImageSDK::isViewerMulti* viewer);
    // 9024: {"ww","wl"} (0 each when missing) to the viewer's current pane.
    static void applyTypedWindow(isImageSDK::isViewerMulti* viewer, NSUI::NSNotificationData* data);
    // The current pane's window and level; false without a viewer, current
    // pane or image.
    static bool currentWindow(isImageSDK::isViewerMulti* viewer, float& width, float& level);
    // 9023: unless view already has a dialog (its window is named
    // editWW::kWindowName), the dialog prefilled from the current pane: with
    // AppConfig::isPhone the dialog scene pushed, else the pop-up added to view.
    // The reference id of the dialog opened, 0 when none was.
    static unsigned int openWindowDialogOn(cocos2d::Node* view, isImageSDK::isViewerMulti* viewer);
    // 9060: the tag list of the current pane's file (a path of more than 2
    // characters): with AppConfig::isPhone the tag list scene pushed, else
    // the pop-up added to view.
    static void openTagListOn(cocos2d::Node* view, isImageSDK::isViewerMulti* viewer);
    // The current pane's rectangle (the window when there is none) captured
    // to a file, which the store files as a capture (1004).
    static void captureViewerArea(cocos2d::Node* view, isImageSDK::isViewerMulti* viewer);
    // Shows image in the manager's viewer: on the first call the viewer is
    // made in area, added to view and returned in viewer (true: the caller
    // observes its 9023); later calls put the image into the same single
    // pane. held keeps the shown image retained (the manager only points at
    // it); the previous one is released.
    static bool showImageOn(cocos2d::Node* view, isImageSDK::appManager* manager, isImageSDK::isViewerMulti*& viewer,
                            isImageSDK::isImageData*& held, isImageSDK::isImageData* image, const cocos2d::Rect& area);
    // held let go of (released, nulled).
    static void dropImage(isImageSDK::isImageData*& held);
    // The manager's viewer released with the manager, once; both nulled.
    static void releaseManager(isImageSDK::appManager*& manager, isImageSDK::isViewerMulti*& viewer);
    // A view's cleanup after its layout's: the manager released once, the
    // shown path forgotten and every observer of the view removed.
    static void endView(cocos2d::Ref* observer, isImageSDK::appManager*& manager, isImageSDK::isViewerMulti*& viewer,
                        std::string& currentPath);

protected:
    favoriteView() = default;
    ~favoriteView() override;

private:
    void observe(unsigned int id, void* scope);
    void showViewerFor(isImageSDK::isImageData* image);
    bool closeOpenMenu();
    void placeMenu(const char* name, cocos2d::Node* button, const cocos2d::Vec2& shift);
    cocos2d::Node* menuParent();
    void openSend();

    isImageSDK::isViewerMulti* _viewer = nullptr;  // held by the manager
    cocos2d::Node* _toolBar = nullptr;             // a child
    int _toolWidth = kToolWidth;
    isImageSDK::appManager* _manager = nullptr;    // retained
    isImageSDK::isImageData* _image = nullptr;     // retained: the manager only points at it
    std::string _currentPath;
    std::vector<windowPreset> _presets;
};
