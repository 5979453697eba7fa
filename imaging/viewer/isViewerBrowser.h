// isViewerBrowser: the 2D viewer of the multi-pane viewer: one series in a
// grid of image panes on consecutive slices, all of one plane type. It owns
// the panes (row by row from the top, left to right), keeps the first slice
// index of the grid (pane k shows first + k), plays the slices, knows which
// pane is focused, relays what its panes raise to its owner and applies what
// the owner passes back to every pane.
//
// Scope: the browser registers and is posted to as
// static_cast<cocos2d::Node*>(this), the pointer each pane holds as its
// linked window (its group); the panes compare senders with that pointer.
//
// Commands (onCommand). "From a pane": an owner is set and the sender is not
// the owner. Apply = every pane's onCommand with the browser as sender;
// relay = the same id and data posted to the owner's scope, sender the
// browser.
//   id                     from a pane                        otherwise
//   9001, 9002             relay (batch)                      apply; the first index
//                                                             follows the first pane; slider
//   9010-9012, 9017, 9022, relay                              apply
//   9029, 9034-9037,
//   9040-9044
//   9039                   relay                              apply, tool cursor
//                                                             on the focused pane only
//   9065                   the other panes not of type 0      apply
//   9066                   as 9065, then "validFocal" "0"     apply
//                          written and relayed
//   9067                   the other panes, relay; without    apply
//                          data (a drag's end) only back to
//                          the sender, which then sends its
//                          window
//   9085                   9086 to every pane but the         the grid moved so that
//                          focused one, relay (batch)         the focused pane is on it
//   9096                   focus moves to the sender, relay   frame hidden, playback stopped
//   9023                   relayed whenever there is an owner
//   9018-9021              tiles 1x1, 1x2, 2x1, 2x2; refused with a message
//                          while a pane is maximised
//   9026-9028, 9030,       apply
//   9045, 9068
//   9053                   playback started or stopped (9056 to the owner)
//   9054, 9055             slower / faster while playing; a step back / on
//                          (wrapping) while paused
//   9061-9064              only to the sending pane, with the browser as sender
//   9006-9008              from the owner: the focused pane only (its plane's
//                          reslice mode, slab and turn)
// Every other id is ignored.
//
// Playback: an isPlaybackClock under "browser:<ref id>"; the scheduler
// catches up, so several ticks run in one frame; each due tick moves the
// whole grid one slice on.
//
// Optional controls: a child "root" with "slider", "addImage", "delImage",
// "btnNext" and "btnPrior", used only when present (nothing adds it today).
// Touches (one by one; without "root" none is claimed):
//   down strictly inside "addImage" or "delImage"  -> claimed (swallowed)
//   down anywhere else                             -> not claimed
//   up inside "addImage"                           -> one column more
//   up inside "delImage"                           -> one column fewer (at least one)
//   up elsewhere                                   -> nothing
// The release decides: down on one control and up on the other is the other's.
//
// Owner: the multi-pane viewer's slot (create autoreleases); the owner
// pointer is not retained. Main loop only.
//
// Notification ids written by number above and below: 9001 `CMD_SLICE_NEXT`, 9002 `CMD_SLICE_PRIOR`,
// 9006 `CMD_SET_RESLICE_MODE`, 9007 `CMD_SLAB_THICKNESS_ADD`, 9008 `CMD_ROTATE_PLANE`, 9010 `CMD_VIEW_AXIAL`, 9011 `CMD_VIEW_SAGITTAL`, 9012 `CMD_VIEW_CORONAL`,
// 9017 `CMD_VIEW_9017`, 9018 `CMD_TILE_1X1`, 9019 `CMD_TILE_1X2`, 9020 `CMD_TILE_2X1`, 9021 `CMD_TILE_2X2`,
// 9022 `CMD_WL_DEFAULT`, 9023 `CMD_WL_EDIT`, 9026 `CMD_OPACITY_LINEAR`, 9027 `CMD_OPACITY_LOG`,
// 9028 `CMD_OPACITY_LOG_INV`, 9029 `CMD_WL_PRESET`, 9030 `CMD_SET_CLUT`, 9034 `CMD_TOOL_SELECT`,
// 9035 `CMD_TOOL_WL`, 9036 `CMD_TOOL_ZOOM`, 9037 `CMD_TOOL_MOVE`, 9039 `CMD_TOOL_LOCATE`,
// 9040 `CMD_ROI_LINE`, 9041 `CMD_ROI_POINT`, 9042 `CMD_ROI_ANGLE`, 9043 `CMD_ROI_CIRCLE`,
// 9044 `CMD_ROI_POLYGON`, 9045 `CMD_ROI_REMOVE`, 9053 `CMD_PLAY`, 9054 `CMD_PLAY_PRIOR`,
// 9055 `CMD_PLAY_NEXT`, 9056 `CMD_PLAY_STATE`, 9061 `CMD_PAN_BY`, 9062 `CMD_ZOOM_BY`, 9063 `CMD_ZOOM_PINCH`,
// 9064 `CMD_WL_BY_DRAG`, 9065 `CMD_PAN_TO`, 9066 `CMD_ZOOM_TO`, 9067 `CMD_WL_SYNC`, 9068 `CMD_ROI_CHANGED`,
// 9085 `CMD_CURSOR_POSITION`, 9086 `CMD_CURSOR_POINT_SET`, 9096 `CMD_WINDOW_TOUCHED`.
#pragma once

#include "isPlaybackClock.h"
#include "isViewer.h"

#include "UIJson.h"

#include "2d/Layer.h"
#include "math/Rect.h"
#include "math/Vec3.h"

#include <string>
#include <vector>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isViewerImage;

class isViewerBrowser : public cocos2d::Layer, public isViewer, public NSUI::UIJson
{
public:
    static constexpr float kGap = 2.0f;
    static constexpr float kMessageSeconds = 2.0f;
    static constexpr const char* kRefuseTiles = "Go back to the normal size firstly";
    static constexpr int kColorTableBytes = 768;

    // Autoreleased; null when init fails.
    static isViewerBrowser* create();
    bool init() override;
    // Timers and observers removed, every pane released.
    void cleanup() override;
    void onEnterTransitionDidFinish() override;
    // Applies a first slice index left pending by a slider handler.
    void visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags) override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;

    // isViewer
    void setViewerType(int type) override;
    void retain() override { cocos2d::Ref::retain(); }
    void release() override { cocos2d::Ref::release(); }
    void setImageData(isImageData* data) override;
    // The first pane's data.
    isImageData* getImageData() override;
    void setVisible(bool visible) override { cocos2d::Layer::setVisible(visible); }

    void onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    // The multi-pane viewer; not retained.
    void setOwner(cocos2d::Node* owner) { _owner = owner; }
    cocos2d::Node* getOwner() const { return _owner; }

    void setTiles(int rows, int columns);
    void layoutPanes();
    // The grid centred in the series (from 0 when the series is short).
    void resetToMiddle();
    void setSliceIndex(int first, bool updateSlider);
    // Moves the grid so that the focused pane shows the point; neighbours
    // step by the slice step (taken from the first pane without one).
    void setFocalPoint(const cocos2d::Vec3& point);
    void setFocalPoint(const cocos2d::Vec3& point, const cocos2d::Vec3& step);

    cocos2d::Vec3 getCameraTarget();
    void centerOn(const cocos2d::Vec3& point);
    float getZoomRatio();
    void setZoomRatio(float ratio);
    void setWindowLevel(float width, float level);
    // The first pane's colour table as 256 R, G, B triples; nothing without
    // its image actor.
    void copyColorTable(unsigned char rgb[kColorTableBytes]);
    void getCurrentImagePath(std::string& path);
    // The focused pane's rectangle in the browser's parent space.
    bool getFocusedPaneRect(cocos2d::Rect& rect);
    bool hasMaximisedPane();
    void hideControls();
    void updateSlider();
    // First slice index back to 0 (the panes keep their slices); playback
    // stopped and reported when it ran.
    void stopPlayback();

    const std::vector<isViewerImage*>& getPanes() const { return _panes; }
    isViewerImage* getFocusedPane() const { return _focusedPane; }
    int getRows() const { return _rows; }
    int getColumns() const { return _columns; }
    int getFirstSliceIndex() const { return _firstSliceIndex; }
    bool isPlaying() const { return _clock.isRunning(); }
    int getDivisor() const { return _clock.getDivisor(); }
    // What a slider handler leaves for the next frame.
    // Applied at the next visit, for which a frame is asked.
    void setPendingSliceIndex(int first)
    {
        _pendingSliceIndex = first;
        setNeedsRedraw();
    }
    std::string getPlaybackKey() const;

protected:
    isViewerBrowser() = default;
    ~isViewerBrowser() override;

private:
    // isViewerBrowserCommands.cpp
    bool isFromPane(cocos2d::Ref* sender) const;
    void apply(unsigned int id, NSUI::NSNotificationData* data);
    void relay(unsigned int id, NSUI::NSNotificationData* data, bool batch);
    void focusChange(cocos2d::Ref* sender);
    void tileCommand(int rows, int columns);
    void cursorFromPane(NSUI::NSNotificationData* data);
    void zoomToFromPane(NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    void togglePlayback();
    void playStep(bool forward);
    void tick(float dt);
    void postPlayState();

    cocos2d::Node* self() { return this; }
    isViewerImage* addPane();
    // Pane k on first + k.
    void pointPanes(bool forceRefit);
    int firstPaneSliceCount();
    int firstPaneSliceIndex();
    cocos2d::Node* findControl(const std::string& name) const;

    std::vector<isViewerImage*> _panes; // retained; children of the browser
    cocos2d::Node* _owner = nullptr;    // not retained
    isViewerImage* _focusedPane = nullptr; // not retained: one of _panes
    int _rows = 1;
    int _columns = 1;
    int _firstSliceIndex = 0;
    isPlaybackClock _clock;
    int _pendingSliceIndex = -1;
};

} // namespace isImageSDK
