// toolDisk: the circular pop-up menu over the image viewer screen. A panel of
// items lies on a ring of radius 110 around the centre of the window; a tap on
// an item posts a viewer command to the screen's viewer (or opens a
// sub-panel), and the disk then spins away.
//
//   panel  layout file          ring items                                   made here
//   1      "toolImage.csb"      Input Default WL_WW ByTouch Opacity ClutList  labels
//   4      "toolImageClut.csb"  bwInverse hotMetal geColor perfusion noClut   return sprite
//   6      "tooLayout.csb"      win1x1 win1x2 win2x1 win2x2
//   7      "toolROI.csb"        angle cross polygon circle line
//   8      "toolViewType.csb"   axial cor sag vr
//   9      "toolImage.csb"      one label per preset                         labels, return sprite
//   10     "toolImage.csb"      Linear Log10 Log10Inverse                    labels, return sprite
// Labels made here read the language text "tool_ww_" + item (blanks become
// line breaks), or the preset's name. Six items start at the right and go
// counter-clockwise; three, four or five start at the top.
//
// Event sequence -> what fires (posts: sender the disk, scope the viewer)
//   touch began outside the panel (or hidden)  -> not claimed: reaches what lies below
//   touch began strictly inside the panel      -> claimed (swallowed)
//   ended strictly inside an item, panel 1     -> ClutList/WL_WW/Opacity: panel 4/9/10;
//                                                 Input: hidden at once, 9023 (frame queue);
//                                                 Default: 9022 (frame queue); ByTouch: 9035 (batch)
//   ended on an item, panel 4                  -> 9030 with the table's ".plist" (batch)
//   ended on an item, panel 6                  -> 9018-9021 (frame queue)
//   ended on an item, panel 7                  -> 9042 9041 9044 9043 9040 (batch)
//   ended on an item, panel 8                  -> 9010 9012 9011 9014 for axial cor sag vr (frame queue)
//   ended on an item, panel 9                  -> 9029 {"ww","wl"} of the preset (batch)
//   ended on an item, panel 10                 -> 9026 9027 9028 (batch)
//   any posting item but Input                 -> close(): spins away, hidden 0.5 s later
//   ended on no item within 60 of the centre,
//   panels 4, 9, 10                            -> back to panel 1 (where the return arrow is)
//   ended on an item's very edge, or elsewhere -> nothing
//
// Owner: the viewer screen, as a child it makes on first use. The viewer is
// the screen's; the disk neither retains it nor calls it, it only posts to it
// as scope. Main loop only.
//
// Notification ids written by number above and below: 9010 `CMD_VIEW_AXIAL`, 9011 `CMD_VIEW_SAGITTAL`,
// 9012 `CMD_VIEW_CORONAL`, 9014 `CMD_VIEW_VR`, 9018 `CMD_TILE_1X1`, 9019 `CMD_TILE_1X2`, 9020 `CMD_TILE_2X1`,
// 9021 `CMD_TILE_2X2`, 9022 `CMD_WL_DEFAULT`, 9023 `CMD_WL_EDIT`, 9026 `CMD_OPACITY_LINEAR`,
// 9027 `CMD_OPACITY_LOG`, 9028 `CMD_OPACITY_LOG_INV`, 9029 `CMD_WL_PRESET`, 9030 `CMD_SET_CLUT`,
// 9035 `CMD_TOOL_WL`, 9040 `CMD_ROI_LINE`, 9041 `CMD_ROI_POINT`, 9042 `CMD_ROI_ANGLE`, 9043 `CMD_ROI_CIRCLE`,
// 9044 `CMD_ROI_POLYGON`.
#pragma once

#include "windowPreset.h"

#include "UIJson.h"
#include "UILocalConfig.h"

#include "2d/Layer.h"

#include <string>
#include <vector>

class toolDisk : public cocos2d::Layer, public NSUI::UIJson, public NSUI::UILocalConfig
{
public:
    enum class Panel : int
    {
        none = 0,
        image = 1,
        clut = 4,
        layout = 6,
        roi = 7,
        viewType = 8,
        preset = 9,
        opacity = 10,
    };

    static constexpr const char* kGroundFile = "toolDisk.csb";
    static constexpr const char* kDetailName = "toolDiskDetail";
    static constexpr const char* kReturnName = "toolDiskReturn";
    static constexpr const char* kReturnImage = "imgs/return.png";
    static constexpr const char* kLabelKeyPrefix = "tool_ww_";
    static constexpr float kRadius = 110.0f;
    static constexpr float kReturnReach = 60.0f;
    static constexpr float kFontSize = 18.0f;
    static constexpr int kGroundZOrder = -100;
    static constexpr float kGlobalZOrder = 1000.0f;

    static constexpr const char* kNodeName = "toolDisk";

    static toolDisk* create();
    bool init() override;

    // The screens' disk: the child kNodeName of owner (deep search), made
    // when missing (added to owner, hidden, at the origin); its viewer set to
    // viewer; while it holds no presets it takes presets, in order, so a disk
    // keeps the presets of the file it was first opened with.
    static toolDisk* getOrCreate(cocos2d::Node* owner, cocos2d::Node* viewer,
                                 const std::vector<windowPreset>& presets);
    // A touch on the screen: owner's disk, when shown, closes.
    static void closeShownOn(cocos2d::Node* owner);

    void showImagePanel();
    void showClutPanel();
    void showLayoutPanel();
    void showROIPanel();
    void showViewTypePanel();
    void showPresetPanel();
    void showOpacityPanel();

    void addPreset(const std::string& name, float level, float width);
    int getPresetCount() const { return static_cast<int>(_presets.size()); }
    const std::vector<windowPreset>& getPresets() const { return _presets; }

    // The screen's viewer, the scope of every post; not retained.
    void setViewer(cocos2d::Node* viewer) { _viewer = viewer; }
    cocos2d::Node* getViewer() const { return _viewer; }
    Panel getPanelMode() const { return _panelMode; }
    // The items on the ring of the panel shown, in ring order.
    const std::vector<cocos2d::Node*>& getRingItems() const { return _ringItems; }

    void open();
    void close();

    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;

protected:
    toolDisk() = default;
    ~toolDisk() override;

private:
    enum class ItemKind : int
    {
        fileNodes = 0,
        labels = 1,
    };

    void showPanel(Panel mode, const char* file, const std::vector<std::string>& items, ItemKind kind,
                   bool withReturn);
    void layRing();
    // The item strictly under the touch, tried in order; its index or -1.
    int hitItem(cocos2d::Touch* touch, const std::vector<std::string>& names) const;
    void post(unsigned int id, bool batch, const std::string& text = std::string());
    bool isNearCentre(cocos2d::Touch* touch) const;

    std::vector<windowPreset> _presets;
    cocos2d::Node* _viewer = nullptr; // not owned
    Panel _panelMode = Panel::none;
    std::vector<cocos2d::Node*> _ringItems; // children of the panel node
};
