// favoriteList: the favourites screen of the desktop layout. The capture
// list (the user's captures and saved DICOM images) runs down the left
// column under a 60-high bar (back, share, remove, tick all); the right-hand
// area shows the picked item: a capture in a picture view, a DICOM image in
// the favourite view. Entering it resets the count of new favourites that
// the other screens' badges show.
//
// Event sequence -> what fires
//   tap on a capture's thumbnail  -> picture shown with the file, view hidden
//   tap on a DICOM thumbnail      -> view shown with the file, picture hidden
//   "chkAll" ticked / cleared     -> every row ticked / cleared
//   "btnShare"                    -> the ticked items handed to the mail program
//   "btnRemove"                   -> the button turns red "Delete?" for 5 s
//   "Delete?"                     -> the ticked items deleted; the first item left
//                                    shown, or the view emptied when none is left
//   "goBack" or the return key    -> the scene popped
//   1007 with a path              -> a capture row appended (a capture taken
//                                    in the favourite view shows at once)
//
// Statistics: 13 when built; 14 on exit, at cleanup and in the destructor
// (one visit writes more than one 14, as the usage records always have).
//
// Owner: its scene. Main loop only.
//
// Notification ids written by number above and below: 1007 `NOTIFY_FAVORITES_CHANGED`.
#pragma once

#include "NSLayout.h"

#include <functional>
#include <string>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSSpriteView;
}

class captureList;
class favoriteView;

class favoriteList : public NSUI::NSLayout
{
public:
    // Always the pad folder's: the phone favourite view's layout has the
    // same name and its folder is searched first under the phone flag.
    static constexpr const char* kLayoutFile = "favoriteView.csb";
    static constexpr int kListWidth = 300;
    static constexpr float kTopBarHeight = 60.0f;

    // A scene holding a new screen, the return key on.
    static cocos2d::Scene* createScene();
    static favoriteList* create();

    bool init() override;
    void onExit() override;
    void cleanup() override;

    void onButtonClicked(cocos2d::Ref* sender);
    // The capture list's pick: 2 a DICOM file, 1 a capture, others nothing.
    void onSelect(const std::string& path, int kind);

    captureList* getList() const { return _list; }
    favoriteView* getView() const { return _view; }
    NSUI::NSSpriteView* getPicture() const { return _picture; }

    // ---- Steps shared with the phone form ------------------------------
    // The layout file loaded into screen as its "root", sized to the window,
    // translated (empty prefix) and laid out; null when it cannot be read.
    static cocos2d::Node* loadRoot(cocos2d::Node* screen, const char* file);
    // A built capture list of that width below the bar, at the origin of root.
    static captureList* addList(cocos2d::Node* root, float width,
                                const std::function<void(const std::string&, int)>& onSelect);
    // "btnShare", "btnRemove", "goBack" to click; "chkAll" (cleared) ticking
    // or clearing every row of list.
    static void wireControls(cocos2d::Node* root, captureList* list,
                             const std::function<void(cocos2d::Ref*)>& click);
    // Each capture saved meanwhile (1007, from the favourite view too)
    // appended to list, for as long as screen observes.
    static void followFavorites(cocos2d::Ref* screen, captureList* list);
    // The click dispatch of both screens, by the sender's name.
    static void dispatchClick(cocos2d::Ref* sender, captureList* list);
    // Statistics row 13 (built) and 14 (left).
    static void recordShown();
    static void recordLeft();
    // Observers of screen removed and a statistics row 14 written.
    static void leaveScreen(cocos2d::Ref* screen);

protected:
    favoriteList() = default;
    ~favoriteList() override;

private:
    void build();

    int _listWidth = kListWidth;
    captureList* _list = nullptr;           // below the root
    favoriteView* _view = nullptr;          // below the root
    NSUI::NSSpriteView* _picture = nullptr; // below the root
};
