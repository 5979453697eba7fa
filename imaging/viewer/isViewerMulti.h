// isViewerMulti: the one imaging widget of a viewer screen. It holds the
// screen's panes (browser viewers for the plane types 0-4, volume viewers
// for 5-6) in slots, remembers the current slot, links the slots so that a
// change of slice, plane, zoom or centring in one pane reaches its peers,
// and turns viewer commands into calls on the current pane and its peers
// (handleCommand, in isViewerMultiCommands.cpp).
//
// Slots: an ordered map from key (ascending; the key is made from the data
// a slot shows, KeyViewProperty) to the slots of that key in insertion
// order. Every walk below goes by key, then by insertion. The current slot
// is not retained; it changes only in addViewer (the first pane of an empty
// map), removeAllViewers (cleared) and on 9096.
//
// Peer sets of a slot S (only linked slots take part; "or S" = S counts even
// when it is not linked; a starred set of an unlinked S is [S] alone):
//   linked 2D planes*   types 1-4              9039
//   linked MPR planes*  types 1-3              9001/9002 cursor, 9066
//   slots of type t     type t                 9010-9012
//   same-type peers*    S's type               9001/9002 sync, 9065
//   same-data peers*    S's primary data       9022, 9029, 9030, 9045, 9067, setWindowLevel
//   second-data peers*  secondary = S's primary 9022, 9067
//   all linked*         every slot             9017, 9034-9037, 9085, 9096
//
// Scope: the viewer observes with, and its browsers (as owner) and volume
// viewers (as linked window) post to, static_cast<cocos2d::Node*>(this).
// Commands for its parent (the screen) go to the parent node's address.
//
// Clear colour: the director's clear colour is the light screen colour
// from onEnterTransitionDidFinish until cleanup, which puts black back; the
// gaps between panes show it.
//
// Owner: the screen's appManager (retained there). Main loop only.
//
// Notification ids written by number above and below: 9001 `CMD_SLICE_NEXT`, 9002 `CMD_SLICE_PRIOR`,
// 9010 `CMD_VIEW_AXIAL`, 9011 `CMD_VIEW_SAGITTAL`, 9012 `CMD_VIEW_CORONAL`, 9017 `CMD_VIEW_9017`,
// 9022 `CMD_WL_DEFAULT`, 9029 `CMD_WL_PRESET`, 9030 `CMD_SET_CLUT`, 9034 `CMD_TOOL_SELECT`,
// 9035 `CMD_TOOL_WL`, 9036 `CMD_TOOL_ZOOM`, 9037 `CMD_TOOL_MOVE`, 9039 `CMD_TOOL_LOCATE`,
// 9045 `CMD_ROI_REMOVE`, 9065 `CMD_PAN_TO`, 9066 `CMD_ZOOM_TO`, 9067 `CMD_WL_SYNC`,
// 9085 `CMD_CURSOR_POSITION`, 9096 `CMD_WINDOW_TOUCHED`.
#pragma once

#include "isNodeObject.h"

#include "UIJson.h"

#include "math/Rect.h"
#include "math/Vec3.h"
#include "ui/Layout.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class KeyViewProperty;
class isImageData;
class isViewer;
class isViewerBrowser;
class isViewerVR;

class isViewerMulti : public cocos2d::ui::Layout, public isNodeObject, public NSUI::UIJson
{
public:
    using SlotList = std::vector<KeyViewProperty*>;
    using SlotMap = std::map<uint32_t, SlotList>;

    struct SliceInfo
    {
        int index = 0;
        int count = 0;
        // A turned plane (count -1): its place along its normal, 0 to 1;
        // -1 for a plane of slices.
        float turnedPlace = -1.0f;
    };

    // 9025 has no name in the shared table: the window/level default sent
    // to the panes that show a slot's data as their second data.
    static constexpr unsigned int kSecondDataWindowDefault = 9025;
    // The screen's light colour, shown between panes.
    static constexpr float kClearRed = 0.9137255f;
    static constexpr float kClearGreen = 0.9372549f;
    static constexpr float kClearBlue = 0.9764706f;
    static constexpr float kMessageSeconds = 2.0f;
    static constexpr const char* kRefuseSwitch = "Go back to the normal size firstly";

    // new, init, autorelease; null when init fails.
    static isViewerMulti* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;
    // Observers removed, every slot released, clear colour back to black.
    void cleanup() override;

    // One pane in a new slot; rect in this viewer's own space. Nothing for
    // null data, or for data that is not a volume with a type other than 0.
    void addViewer(int type, const cocos2d::Rect& rect, isImageData* data);
    // Every viewer removed (with cleanup) and every slot released.
    void removeAllViewers();
    // Searched only under the key of the viewer's data.
    KeyViewProperty* findSlotOfViewer(isViewer* viewer);

    virtual void handleCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    virtual void sendCommand(unsigned int id, NSUI::NSNotificationData* data);
    virtual void sendCommandInt(unsigned int id, int value);
    virtual void sendCommandFloat(unsigned int id, float value);
    virtual void observeCommands();
    virtual void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    // Queries on the current slot's viewer (the viewer screen's).
    // 0 without a current slot, 7 without a viewer.
    int getCurrentViewerType();
    // In the parent's space; false only for a 2D slot without focused pane.
    bool getCurrentViewerRect(cocos2d::Rect& rect);
    void setWindowLevel(float width, float level);
    bool getWindowLevel(float& width, float& level);
    bool getSliceInfo(SliceInfo& info);
    // Millimetres between the current plane pane's slices; 0 without one.
    float getCurrentSliceSpacing();
    void getCurrentImagePath(std::string& path);

    // The peer sets (table above).
    SlotList linked2DPlanes(KeyViewProperty* slot);
    SlotList linkedMPRPlanes(KeyViewProperty* slot);
    SlotList slotsOfType(int type);
    SlotList sameTypePeers(KeyViewProperty* slot);
    SlotList sameDataPeers(KeyViewProperty* slot);
    SlotList secondDataPeers(KeyViewProperty* slot);
    SlotList allLinked(KeyViewProperty* slot);
    KeyViewProperty* firstLinked2D();
    // dst follows src: the slice position, the zoom ratio, the camera centre.
    void syncFromPeer(KeyViewProperty* dst, KeyViewProperty* src, bool position, bool zoom, bool centre);

    const SlotMap& getSlots() const { return _slots; }
    int getSlotCount() const { return static_cast<int>(_slots.size()); }
    KeyViewProperty* getCurrentSlot() const { return _currentSlot; }

    static bool is2DType(int type) { return type >= 0 && type <= 4; }
    static bool isVolumeType(int type) { return type == 5 || type == 6; }
    static isViewerBrowser* browserOf(KeyViewProperty* slot);
    static isViewerVR* volumeOf(KeyViewProperty* slot);
    // The plane centre of the browser's focused pane; (0, 0, 0) without one
    // or without its image actor.
    static cocos2d::Vec3 focusedPlaneCentre(isViewerBrowser* browser);

protected:
    isViewerMulti() = default;
    ~isViewerMulti() override;

private:
    // isViewerMultiCommands.cpp
    void passTo(KeyViewProperty* slot, unsigned int id, NSUI::NSNotificationData* data);
    // Which of the listed panes a command reaches.
    enum class Panes
    {
        ALL,
        TWO_D_ONLY,
    };
    void passToEach(const SlotList& slots, unsigned int id, NSUI::NSNotificationData* data, Panes panes,
                    KeyViewProperty* except);
    void repostToParent(unsigned int id);
    void reportType(int volume);
    void sliceStep(KeyViewProperty* slot, unsigned int id);
    // After the slot's viewer paged: its linked same-type peers take its
    // slice, and an MPR plane's centre goes as 9085 to the other planes.
    void followPaging(KeyViewProperty* slot);
    void planeSwitch(KeyViewProperty* slot, int target);
    void volumeSwitch(KeyViewProperty* slot, int mode);
    void removeMeasurement(KeyViewProperty* slot);
    void currentSlotChange(KeyViewProperty* slot);
    // A browser in the slot in place of its volume viewer, with that viewer's
    // place, size and window.
    isViewerBrowser* replaceVolumeByBrowser(KeyViewProperty* slot, isViewerVR* volume);

    cocos2d::Node* self() { return this; }
    // The slot's list walked for a predicate; an unlinked S stands alone in
    // the starred sets.
    template <typename Pred>
    SlotList collect(KeyViewProperty* slot, bool starred, const Pred& pred);
    void releaseSlots();

    SlotMap _slots;                          // every slot retained
    KeyViewProperty* _currentSlot = nullptr; // not retained
};

} // namespace isImageSDK
