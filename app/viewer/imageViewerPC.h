// imageViewerPC: the screen on which a user reads one series. Made with the
// series folder (relative to the DICOM store root) and a view mode, pushed as
// a scene; on its first entry it loads the series on a one-off worker
// (seriesLoader), then shows it in the multi-pane viewer of its appManager to
// the right of a tool panel. Around the viewer: a top bar (back, toolbox,
// favourites with the badge of new favourites), the tool panel and slice
// slider, pop-up menus and window presets, the quick tool bar on the current
// pane, and the tool disk.
//
// Events it observes (scope 0 unless said):
//   2000 series loaded (the screen)   -> viewer, tool panel, presets; or a message
//   9111 volume loaded                -> re-tile to the view mode once a viewer exists
//   9112 view type changed            -> the panel for the current pane
//   9097 / 9098 / 9099                -> quick tool made, moved, hidden (9097 and
//                                        9098 only while this scene runs)
//   9024 window typed                 -> the current pane's window (while running)
//   9023 / 9056 (the viewer)          -> window dialog; play button picture and tag
//   9060 (the screen)                 -> the DICOM tag list of the shown file
//   2029, 2030, 9031-9033, 9103       -> DICOM menu, captures, favourite file
//   1004, 9104                        -> badge + 1
// Tool panel buttons of the planes (3DTool): "-15"/"+15" turn the current
// plane (9008), "Thin"/"Thick" take one slice spacing off or add it (9007),
// the slab mode button sends the next of maximum, average, minimum (9006)
// and shows its name; "MIP" beside "VR" sends 9015.
//
// Owner: its scene. Main loop only; the loader reports through hand-backs
// that cleanup drops.
//
// Notification ids written by number above and below: 1004 `NOTIFY_CAPTURE_SAVED`, 9006
// `CMD_SET_RESLICE_MODE`, 9007 `CMD_SLAB_THICKNESS_ADD`, 9008 `CMD_ROTATE_PLANE`, 9015 `CMD_VIEW_MIP`,
// 2000 `NOTIFY_SERIES_LOADED`, 2029 `NOTIFY_SHOW_DICOM_MENU`, 2030 `NOTIFY_CAPTURE_CURRENT_VIEW`,
// 9023 `CMD_WL_EDIT`, 9024 `CMD_WL_ENTERED`, 9031 `CMD_CAPTURE_SCREEN`, 9032 `CMD_CAPTURE_ALL_IMAGES`,
// 9033 `CMD_CAPTURE_VIEW`, 9056 `CMD_PLAY_STATE`, 9060 `CMD_DCM_META_INFO`, 9097 `CMD_VIEWER_ACTIVATED`,
// 9098 `CMD_VIEWER_CHANGED`, 9099 `CMD_VIEWER_CLOSED`, 9103 `CMD_FAVORITE_REQUEST`,
// 9104 `CMD_FAVORITE_SAVED`, 9111 `CMD_VOLUME_LOADED`, 9112 `CMD_VIEW_TYPE_CHANGED`.
#pragma once

#include "toolDisk.h"
#include "windowPreset.h"

#include "NSLayout.h"

#include "math/Rect.h"
#include "ui/Slider.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSNotificationData;
class UIScrollViewBase;
} // namespace NSUI

namespace isImageSDK {
class appManager;
class isImageData;
class isViewerMulti;
} // namespace isImageSDK

class quickTool;

class imageViewerPC : public NSUI::NSLayout
{
public:
    static constexpr const char* kLayerName = "imageViewPC";
    static constexpr const char* kLayoutFile = "singleViewPC.csb";
    static constexpr const char* kMessageFile = "noSupport.csb";
    static constexpr const char* kMessageName = "imageViewerMsg";
    static constexpr const char* kToolScrollName = "imageTool";
    static constexpr const char* kToolDiskName = toolDisk::kNodeName;
    static constexpr const char* kSound = "res/dingdong.wav";
    static constexpr const char* kNoSlices = "Failed to load series";
    static constexpr int kDefaultToolWidth = 300;
    static constexpr float kTopBarHeight = 60.0f;
    static constexpr float kMessageSeconds = 1.5f;
    static constexpr int kPlaying = 2001;
    static constexpr int kStopped = 2002;

    enum PanelKind : int
    {
        PANEL_NONE = -1,
        PANEL_2D = 0,
        PANEL_3D = 1,
        PANEL_VR = 2,
    };

    // The scene with the screen named kLayerName, the top bar wired and the
    // series path stored.
    static cocos2d::Scene* createScene(const std::string& seriesPath);
    static imageViewerPC* create();

    bool init() override;
    void initTopBar();
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags) override;

    // "compare2d" 1, "browser2d" 2, "mpr3d" 3, "mpr" 4, "mpr2" 5, else 1.
    void setViewMode(const std::string& mode);
    static int viewModeOf(const std::string& mode);
    void setSeriesPath(const std::string& path);
    void setViewer(isImageSDK::isViewerMulti* viewer);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void showTopBarItems(bool show);
    void showScreenMessage(const std::string& text);
    void setFavoriteBadge(int count);

    // Tool panel, buttons and slider.
    void loadToolPanel(PanelKind kind);
    void onButtonClicked(cocos2d::Ref* sender);
    void onSliderEvent(cocos2d::Ref* sender, cocos2d::ui::Slider::EventType type);
    void refreshSlider();
    // The knob to the current pane's slice when that changed by any road
    // (wheel, playback, locate); setting it posts nothing.
    void followShownSlice();
    // The slab mode button titled by the mode last sent.
    void showSlabMode();

    // Menus, presets, favourite file.
    void showCaptureMenu(bool show);
    void showOpacityMenu(bool show);
    void showClutMenu(bool show);
    void showDicomMenu(bool show);
    void showWindowLevelMenu(bool show);
    void loadPresets();
    void addPreset(const std::string& name, float level, float width);
    toolDisk* getToolDisk();
    // The sound of a capture or a saved favourite (no loop, pitch 1, pan 0,
    // gain 1); the phone favourite view plays it too.
    static void playCaptureSound();

    // Read by tests and the favourites screens.
    int getViewMode() const { return _viewMode; }
    const std::string& getSeriesPath() const { return _seriesPath; }
    isImageSDK::isViewerMulti* getViewer() const { return _viewer; }
    isImageSDK::appManager* getAppManager() const { return _appManager; }
    quickTool* getQuickTool() const { return _quickTool; }
    NSUI::UIScrollViewBase* getToolScroll() const { return _toolScroll; }
    PanelKind getToolPanelKind() const { return _toolPanelKind; }
    int getToolWidth() const { return _toolWidth; }
    int getPendingSlice() const { return _pendingSlice; }
    const std::vector<windowPreset>& getPresets() const { return _presets; }
    // A node by name: deep from the screen, then inside the tool panel.
    cocos2d::Node* findNamed(const std::string& name);
    // The image area: right of the tool panel, the whole height.
    cocos2d::Rect imageArea() const;

protected:
    imageViewerPC() = default;
    ~imageViewerPC() override;

private:
    void onSeriesLoaded(NSUI::NSNotificationData* data);
    void onVolumeLoaded();
    void onViewTypeChanged(int volume);
    void onViewerActivated(NSUI::NSNotificationData* data);
    void captureCurrentView();
    void capture(const cocos2d::Rect& rect);
    void openWindowDialog();
    void openTagList();
    void saveFavorite(NSUI::NSNotificationData* data);
    void observe(unsigned int id, void* scope);
    isImageSDK::isImageData* sharedImage();
    void placeMenuAtButton(cocos2d::Node* menu, cocos2d::Node* button, bool windowLevel, const cocos2d::Vec2& shift);
    void openDisk(int panel);
    void hideMenus();
    // Where the panel menus hang: the tool panel's scroll view.
    cocos2d::Node* menuParent();
    cocos2d::Node* menuSearchRoot();
    bool closeOpenMenu();

    std::vector<windowPreset> _presets;
    std::string _seriesPath;
    bool _firstEnter = false;
    isImageSDK::isViewerMulti* _viewer = nullptr; // held by the appManager
    int _pendingSlice = -1;
    unsigned int _lastFrame = 0;
    quickTool* _quickTool = nullptr;               // a child
    NSUI::UIScrollViewBase* _toolScroll = nullptr; // a grandchild
    cocos2d::Node* _toolHolder = nullptr;          // the scroll view's parent, a child
    PanelKind _toolPanelKind = PANEL_NONE;
    int _toolWidth = kDefaultToolWidth;
    float _sliderStart = 0.0f;
    float _sliderLast = 0.0f;
    // Which of the slab modes (maximum, average, minimum) the mode button
    // last sent and shows.
    int _slabModeIndex = 0;
    // The knob is held: the pane's slice follows it, not the other way.
    bool _sliderHeld = false;
    // The slice and count the knob shows (-1: none yet), and a turned
    // plane's place (-1: none).
    int _sliderIndex = -1;
    int _sliderCount = -1;
    float _sliderPlace = -1.0f;
    float _pendingRotation = 0.0f;
    isImageSDK::appManager* _appManager = nullptr; // retained
    int _viewMode = 0;
    // The view mode's panes are up: a volume complete at the opening got
    // them at once, and a 9111 after that must not re-tile the panes the
    // user may have switched since.
    bool _volumeTiled = false;
    // The running load's flag, raised when the screen goes.
    std::shared_ptr<std::atomic<bool>> _loadCancelled;
};
