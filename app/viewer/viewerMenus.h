// viewerMenus: the five pop-up menus of the viewer screens (capture, opacity
// curve, colour table, DICOM information, window/level with the presets) and
// the one rule that shows them. Which node a menu hangs from, where it stands
// and which scopes its items post to are the calling screen's; the items, their
// order and ids are fixed here.
//
//   menu               items -> id (text), scope
//   "captureMenu"      Whole Screen 9031, All Image 9032, Current View 9033; the screen
//   "opacityMenu"      icons Linear 9026, Log10 9027, Log10Inv 9028; the viewer (rows 60)
//   "clutMenu"         five colour-table icons -> 9030 (table file); the viewer (rows 60)
//   "dcmMenu"          Hide Private Info 9058 (scope 0), Show Full Info 9059 (scope 0),
//                      Dicom Meta Info 9060 (the screen)
//   "windowLevelMenu"  "tool_ww_Input" 9023, "tool_ww_ByMouse" 9035, "tool_ww_Default"
//                      9022, then each preset -> 9029 ({"ww","wl"}); the viewer
//
// Event sequence -> what fires (NSMenu's)
//   tap on an item -> menu hidden; its id posted once, batch queue (next frame)
//
// Owner: the menus belong to the parent they are added to. Main loop only.
//
// Notification ids written by number above and below: 9022 `CMD_WL_DEFAULT`, 9023 `CMD_WL_EDIT`,
// 9026 `CMD_OPACITY_LINEAR`, 9027 `CMD_OPACITY_LOG`, 9028 `CMD_OPACITY_LOG_INV`, 9029 `CMD_WL_PRESET`,
// 9030 `CMD_SET_CLUT`, 9031 `CMD_CAPTURE_SCREEN`, 9032 `CMD_CAPTURE_ALL_IMAGES`, 9033 `CMD_CAPTURE_VIEW`,
// 9035 `CMD_TOOL_WL`, 9058 `CMD_DCM_HIDE_PRIVATE`, 9059 `CMD_DCM_SHOW_FULL`, 9060 `CMD_DCM_META_INFO`.
#pragma once

#include "windowPreset.h"

#include "NSMenu.h"

#include <string>
#include <vector>

namespace cocos2d {
class Node;
}

class viewerMenus
{
public:
    enum class Kind : int
    {
        capture = 0,
        opacity = 1,
        clut = 2,
        dicom = 3,
        windowLevel = 4,
    };

    // Where the menu's items post.
    struct Scopes
    {
        void* screen = nullptr;
        void* viewer = nullptr;
    };

    static constexpr int kZOrder = 200;
    static constexpr float kIconRowHeight = 60.0f;

    static const char* nameOf(Kind kind);
    // Moves a placed menu (an NSMenu) whose rows would run past the window's
    // edge back inside it; other nodes are left where they are.
    static void keepInsideWindow(cocos2d::Node* menu);

    // Finds the menu by name below searchRoot (deep). Missing and !show:
    // nothing, null. Missing and show: made (anchor bottom-left, added to
    // parent at kZOrder, items, name). Then shown or hidden. The window/level
    // menu takes its preset items when it is made and keeps them.
    static NSUI::NSMenu* show(Kind kind, cocos2d::Node* searchRoot, cocos2d::Node* parent, bool show,
                              const Scopes& scopes, const std::vector<windowPreset>& presets = {});

    // The chain of a menu's items, in order, each autoreleased; the first.
    static NSUI::NSMenu::menuObject* buildItems(Kind kind, const Scopes& scopes,
                                                const std::vector<windowPreset>& presets);
};
