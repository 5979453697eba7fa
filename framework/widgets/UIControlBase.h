// UIControlBase: the mix-in through which screens, layouts, widgets and
// render windows show the transient message box: a grey band with one line
// of white text at 15 % of the window height, shown for some seconds on the
// running scene. One box per scene is reused by every call: a new message
// replaces the text and restarts the time (the scene's message node timer).
//
// The control root is the node the mix-in speaks for (the screen or widget
// itself); it is not owned.
//
// Main loop only; worker threads post a notification and the observer shows
// the box.
#pragma once

#include "math/Vec2.h"
#include "ui/Margin.h"

#include <string>

namespace cocos2d {
class Node;
namespace ui {
class Layout;
}
} // namespace cocos2d

namespace NSUI {

class UIControlBase
{
public:
    static constexpr const char* kMessageBoxName = "messageBox";
    static constexpr const char* kMessageTextName = "messageBox.text";
    static constexpr int kMessageBoxZOrder = 300000;
    static constexpr int kMessageTextZOrder = 300010;
    static constexpr float kMessageBoxHeight = 80.0f;

    UIControlBase() = default;
    virtual ~UIControlBase() = default;

    // Builds the box: a layout with a solid grey background and its text.
    virtual cocos2d::ui::Layout* messageBox();
    // Shows text on the running scene for that long; nothing without a
    // running scene.
    void showMessage(const std::string& text, float seconds);
    // (window width * fx, window height * fy).
    cocos2d::Vec2 windowFraction(float fx, float fy) const;
    // Gives the control root, when it is a widget and align is 1-9, a new
    // relative layout parameter.
    void setRelativeLayout(int align, const std::string& relativeName, const cocos2d::ui::Margin& margin);

    void setControlRoot(cocos2d::Node* root) { _controlRoot = root; }
    cocos2d::Node* getControlRoot() const { return _controlRoot; }

private:
    cocos2d::Node* _controlRoot = nullptr; // not owned: the object that mixes this in
};

// The same message box for code with no control of its own (the DICOM
// services, the application delegate): through one invisible holder node
// per scene. Nothing without a running scene.
void showMessageBox(const std::string& text, float seconds);

} // namespace NSUI
