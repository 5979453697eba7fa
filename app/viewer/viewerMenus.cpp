/*
 * Describes each menu as a list of plain row records, turns that list into a chain of NSMenu items
 * and keeps the finished menu in the scene graph under a fixed name. show drives this: it looks
 * the menu up, on a miss has buildItems make the rows from specsOf, and then sets the visibility.
 * keepInsideWindow is a separate step for a menu the caller has already placed, since it works
 * from the current position.
 */
#include "viewerMenus.h"

#include "NSListView.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"

#include "2d/Node.h"
#include "base/Director.h"

#include <algorithm>

namespace {

// Indexed by the number of a Kind, so the order must follow the enum: opacity is 1 and gives
// "opacityMenu".
constexpr const char* kNames[] = {"captureMenu", "opacityMenu", "clutMenu", "dcmMenu", "windowLevelMenu"};

// specsOf fills this by position, so the field order is part of its tables. Title, icon and text
// are all strings and would swap unnoticed.
struct ItemSpec
{
    std::string title;
    std::string icon;
    std::string text;
    void* scope;
    unsigned int id;
};

std::vector<ItemSpec> specsOf(viewerMenus::Kind kind, const viewerMenus::Scopes& scopes,
                              const std::vector<windowPreset>& presets)
{
    using Kind = viewerMenus::Kind;
    switch (kind) {
    case Kind::capture:
        return {{"Whole Screen", "", "", scopes.screen, NSUI::CMD_CAPTURE_SCREEN},
                {"All Image", "", "", scopes.screen, NSUI::CMD_CAPTURE_ALL_IMAGES},
                {"Current View", "", "", scopes.screen, NSUI::CMD_CAPTURE_VIEW}};
    case Kind::opacity:
        return {{"", "imgs/Linear.png", "", scopes.viewer, NSUI::CMD_OPACITY_LINEAR},
                {"", "imgs/Log10.png", "", scopes.viewer, NSUI::CMD_OPACITY_LOG},
                {"", "imgs/Log10Inv.png", "", scopes.viewer, NSUI::CMD_OPACITY_LOG_INV}};
    case Kind::clut:
        return {{"", "imgs/bwInverse.png", "bwInverse.plist", scopes.viewer, NSUI::CMD_SET_CLUT},
                {"", "imgs/hotMetal.png", "HotMetal.plist", scopes.viewer, NSUI::CMD_SET_CLUT},
                {"", "imgs/geColor.png", "GEcolor.plist", scopes.viewer, NSUI::CMD_SET_CLUT},
                {"", "imgs/perfusion.png", "Perfusion.plist", scopes.viewer, NSUI::CMD_SET_CLUT},
                {"", "imgs/noClut.png", "noClut.plist", scopes.viewer, NSUI::CMD_SET_CLUT}};
    case Kind::dicom:
        return {{"Hide Private Info", "", "", nullptr, NSUI::CMD_DCM_HIDE_PRIVATE},
                {"Show Full Info", "", "", nullptr, NSUI::CMD_DCM_SHOW_FULL},
                {"Dicom Meta Info", "", "", scopes.screen, NSUI::CMD_DCM_META_INFO}};
    case Kind::windowLevel: {
        std::vector<ItemSpec> specs = {
            {NSUI::UILocalConfig::getLanguageString("tool_ww_Input"), "", "", scopes.viewer, NSUI::CMD_WL_EDIT},
            {NSUI::UILocalConfig::getLanguageString("tool_ww_ByMouse"), "", "", scopes.viewer, NSUI::CMD_TOOL_WL},
            {NSUI::UILocalConfig::getLanguageString("tool_ww_Default"), "", "", scopes.viewer,
             NSUI::CMD_WL_DEFAULT}};
        // Presets follow the three fixed rows in the order given, so two presets make a menu of
        // five.
        for (const windowPreset& preset : presets) {
            specs.push_back({preset.name, "", preset.toJson(), scopes.viewer, NSUI::CMD_WL_PRESET});
        }
        return specs;
    }
    }
    // Reached only by a value outside the enum; the empty list makes buildItems return null.
    return {};
}

} // namespace

const char* viewerMenus::nameOf(Kind kind)
{
    return kNames[static_cast<int>(kind)];
}

NSUI::NSMenu::menuObject* viewerMenus::buildItems(Kind kind, const Scopes& scopes,
                                                  const std::vector<windowPreset>& presets)
{
    NSUI::NSMenu::menuObject* first = nullptr;
    NSUI::NSMenu::menuObject* last = nullptr;
    for (const ItemSpec& spec : specsOf(kind, scopes, presets)) {
        auto* item = new NSUI::NSMenu::menuObject();
        item->autorelease();
        item->title = spec.title;
        item->iconFile = spec.icon;
        item->text = spec.text;
        item->scope = spec.scope;
        item->notificationId = spec.id;
        // Linking at the tail keeps the table's order: for capture, first stays at "Whole Screen"
        // while last moves on to "Current View".
        if (last != nullptr) {
            last->next = item;
        } else {
            first = item;
        }
        last = item;
    }
    return first;
}

NSUI::NSMenu* viewerMenus::show(Kind kind, cocos2d::Node* searchRoot, cocos2d::Node* parent, bool show,
                                const Scopes& scopes, const std::vector<windowPreset>& presets)
{
    const std::string name = nameOf(kind);
    // A menu found here keeps its old items; the scopes and presets passed now are not looked at.
    auto* menu = searchRoot != nullptr ? dynamic_cast<NSUI::NSMenu*>(searchRoot->findChildByName(name)) : nullptr;
    if (menu == nullptr) {
        if (!show || parent == nullptr) {
            return nullptr;
        }
        menu = NSUI::NSMenu::create();
        menu->setAnchorPoint(cocos2d::Vec2::ZERO);
        parent->addChild(menu, kZOrder);
        if (kind == Kind::opacity || kind == Kind::clut) {
            menu->itemHeight = kIconRowHeight;
        }
        menu->setItems(buildItems(kind, scopes, presets));
        // The lookup above goes by this name, so parent has to lie below searchRoot for the next
        // call to find this menu instead of making another.
        menu->setName(name);
    }
    menu->setVisible(show);
    return menu;
}

void viewerMenus::keepInsideWindow(cocos2d::Node* menu)
{
    auto* nsMenu = dynamic_cast<NSUI::NSMenu*>(menu);
    const cocos2d::Node* list = nsMenu != nullptr ? nsMenu->getList() : nullptr;
    cocos2d::Node* parent = menu->getParent();
    if (list == nullptr || parent == nullptr) {
        return;
    }
    // The rows stand at the list's box; a menu placed beside a button near
    // the window's edge would cut its titles off.
    const cocos2d::Rect box = list->getBoundingBox();
    const cocos2d::Vec2 low = menu->convertToWorldSpace(box.origin);
    const cocos2d::Vec2 high = menu->convertToWorldSpace(box.origin + cocos2d::Vec2(box.size.width, box.size.height));
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    // Gives the shift along one axis. With a room of 800, a span from 700 to 850 gives -50. A span
    // from 100 to 1000 gives -100 rather than -200: the max stops at the low edge, so a menu too
    // large for the window starts at 0.
    auto inside = [](float from, float to, float room) {
        if (from < 0.0f) {
            return -from;
        }
        return to > room ? std::max(room - to, -from) : 0.0f;
    };
    const cocos2d::Vec2 shift(inside(low.x, high.x, window.width), inside(low.y, high.y, window.height));
    if (shift.isZero()) {
        return;
    }
    // The shift is in world units, so it is added there and the sum converted back. In a parent
    // scaled by 2, a shift of -50 moves the local position by -25.
    const cocos2d::Vec2 at = parent->convertToWorldSpace(menu->getPosition());
    menu->setPosition(parent->convertToNodeSpace(at + shift));
}
