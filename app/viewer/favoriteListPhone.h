// favoriteListPhone: the favourites screen of the phone layout: the capture
// list alone below the bar of "favoriteList.csb" (back, share, remove, tick
// all), each picked item opened on a screen of its own with a horizontal
// flip: a capture in the picture scene, a saved DICOM image in the phone
// favourite view. A capture stored while the screen is shown (1007 with its
// path) joins the end of the list without a reload; a DICOM favourite
// stored meanwhile shows up only when the screen is opened again.
//
// Event sequence -> what fires
//   tap on a capture's thumbnail  -> spriteViewScene pushed with the file
//   tap on a DICOM thumbnail      -> favoriteViewPhone pushed, the file opened
//   "chkAll", "btnShare",
//   "btnRemove", "goBack"         -> as on the desktop favourites screen
//   1007 with a path              -> a capture row appended
//
// Statistics: 13 when built, 14 on exit, at cleanup and in the destructor.
//
// Owner: its scene (the patient and study lists push it with the phone flag
// set). Main loop only.
//
// Notification ids written by number above and below: 1007 `NOTIFY_FAVORITES_CHANGED`.
#pragma once

#include "NSLayout.h"

#include <string>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSNotificationData;
}

class captureList;

class favoriteListPhone : public NSUI::NSLayout
{
public:
    static constexpr const char* kLayoutFile = "favoriteList.csb";
    static constexpr float kFlipSeconds = 0.5f;

    // A scene holding a new screen, the return key on.
    static cocos2d::Scene* createScene();
    // The favourites scene of the layout in use: this screen's with
    // AppConfig::isPhone set, the desktop screen's otherwise (the patient
    // and study lists', the viewer's and the phone view's favourites buttons
    // push it).
    static cocos2d::Scene* createSceneForLayout();
    static favoriteListPhone* create();

    bool init() override;
    void onExit() override;
    void cleanup() override;

    void onButtonClicked(cocos2d::Ref* sender);
    // The capture list's pick: 1 a capture, 2 a DICOM file, others nothing.
    void onSelect(const std::string& path, int kind);

    captureList* getList() const { return _list; }

protected:
    favoriteListPhone() = default;
    ~favoriteListPhone() override;

private:
    captureList* _list = nullptr; // below the root
};
