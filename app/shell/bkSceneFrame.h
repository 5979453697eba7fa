// bkSceneFrame: the frame of the secondary screens, the layout "bkScene.csb":
// a 60-high top bar with the back button "goBack" and the text "title" above
// the screen's content. The frame covers the window at z-order 100; its
// texts come from the language table (prefix "bkScene.").
//
// Main thread only; the frame belongs to the scene it is added to.
#pragma once

#include <functional>
#include <string>

namespace cocos2d {
class Node;
}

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

private:
    bkSceneFrame() = delete;
};
