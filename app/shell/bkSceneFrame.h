// bkSceneFrame: the frame of the secondary screens, the layout "bkScene.csb":
// a 60-high top bar with the back button "goBack" and the text "title" above
// the screen's content. The frame covers the window at z-order 100; its
// texts come from the language table (prefix "bkScene.").
//
// Main thread only; the frame belongs to the scene it is added to.
#pragma once

#include "math/Size.h"

#include <functional>
#include <string>

namespace cocos2d {
class Node;
class Scene;
} // namespace cocos2d

class bkSceneFrame
{
public:
    static constexpr const char* kLayoutFile = "bkScene.csb";
    static constexpr const char* kBackButton = "goBack";
    static constexpr const char* kTitleText = "title";
    static constexpr const char* kTranslationPrefix = "bkScene.";
    static constexpr float kBarHeight = 60.0f;
    static constexpr int kZOrder = 100;

    // Loads the frame into parent, sized to the window, with that title and
    // "goBack" calling onBack. Null (logged by the loader) when the layout
    // cannot be read.
    static cocos2d::Node* attach(cocos2d::Node* parent, const std::string& title, const std::function<void()>& onBack);

    // The frame of a scene form: "goBack" pops scene while it is the running
    // one (a press during the transition away does nothing).
    static cocos2d::Node* attachPopping(cocos2d::Scene* scene, const std::string& title);
    // Pops scene when it is the running one.
    static void popIfRunning(cocos2d::Scene* scene);
    // The window below the bar, where a scene form's content goes (anchor
    // bottom-left at the origin).
    static cocos2d::Size contentSize();
    // Puts a form node into a scene form's content: the form below the bar
    // (contentSize, anchor bottom-left, at the origin, under the bar in z),
    // its panel anchored middle-top just under the bar, and the panel's own
    // back button (when named) hidden, since the frame's "goBack" serves.
    // parent is the frame, or the scene when the frame could not be read.
    static void placeForm(cocos2d::Node* parent, cocos2d::Node* form, cocos2d::Node* panel, const char* ownBackButton);

private:
    bkSceneFrame() = delete;
};
