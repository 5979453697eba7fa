// NSMenu: a drop-down menu layer: a list view of items, each an optional icon
// and a title. Choosing an item hides the menu and posts the item's
// notification (string payload, batch queue), so a menu triggers a command by
// id without knowing who handles it. The caller builds the chain of items,
// calls setItems, then positions and shows the menu; itemHeight (and
// fontSize) may be set before setItems.
//
// Touch sequence -> what fires
//   tap on an item -> menu hidden; one postStringNotification(menu, the item's
//                     notificationId, its text, its scope, batch)
//
// Main loop only.
#pragma once

#include "NSTableViewDelegate.h"
#include "UIControlBase.h"

#include "UIJson.h"
#include "UILocalConfig.h"

#include "2d/Layer.h"

#include <cstdint>
#include <string>

namespace NSUI {

class NSListView;

class NSMenu : public cocos2d::Layer, public NSTableViewDelegate, public UIJson, public UIControlBase, public UILocalConfig
{
public:
    // One item; the caller chains them through next.
    class menuObject : public cocos2d::Ref
    {
    public:
        std::string title;
        std::string iconFile; // empty: no icon
        std::string text;     // payload of the posted notification
        void* scope = nullptr;
        uint32_t notificationId = 0;
        uint64_t reserved = 0;
        menuObject* next = nullptr; // not owned
    };

    static constexpr const char* kCellBackgroundImage = "UIRes/greyHigh.png";
    static constexpr int kIconTag = 100;
    static constexpr int kTitleTag = 101;
    static constexpr int kListZOrder = 1000;

    static NSMenu* create();
    bool init() override;

    // Replaces the items shown (a second call drops the first list).
    void setItems(menuObject* first);
    NSListView* getList() const { return list; }

    cocos2d::Size tableCellSizeForIndex(NSTableView* table, int index, cocos2d::Ref* data) override;
    NSTableViewCell* tableCellAtIndex(NSTableView* table, int index, const cocos2d::Size& size) override;
    void tableCellTouched(NSTableView* table, NSTableViewCell* cell, const cocos2d::Vec2& point) override;

    NSListView* list = nullptr; // a child of the menu
    int iconWidth = 0;
    float itemHeight = 40.0f;
    float fontSize = 20.0f;

protected:
    NSMenu();
    ~NSMenu() override;
};

} // namespace NSUI
