// editWWScene: the window width/level dialog as a scene of its own, the
// phone layout's form. The frame "bkScene.csb" (tag kFrameTag, titled with
// the language text "editWW_title") holds the dialog "editWW_view" below its
// bar; the screen prefills the dialog and pushes the scene.
//
// Event sequence -> what fires
//   "goBack" or the back key, values valid  -> one 9024, the scene popped
//   "goBack" or the back key, values refused -> the toast, the scene stays
//   "goBack" or the back key, no dialog left
//   (or one without its layout)              -> the scene popped (nothing to accept)
//   the dialog's "btn_back", values valid    -> one 9024, the dialog removed, the scene stays
//
// Owner: the director's scene stack. Main loop only.
//
// Notification ids written by number above and below: 9024 `CMD_WL_ENTERED`.
#pragma once

#include "2d/Scene.h"

class editWW;

class editWWScene : public cocos2d::Scene
{
public:
    static constexpr int kFrameTag = 100;
    static constexpr const char* kTitleKey = "editWW_title";

    static editWWScene* createScene();
    // The dialog below the frame, or null once it has been removed.
    editWW* getDialog() const;
    // Accept: the dialog applies its values; popped on success. Always true.
    bool onResponseReturn() override;

protected:
    editWWScene() = default;
};
