// NSConfirmButton: two presses for a step that cannot be undone (deleting a
// patient, a series, favourites). The first press arms the button: it turns
// red and reads the armed title. A second press while armed is the one that
// acts. The button disarms by itself after kArmedSeconds on the director's
// scheduler; its owner disarms it when the menu holding it closes (a menu
// that goes takes the armed state with it).
//
// Event sequence -> what fires
//   press on a disarmed button   -> armed; press() answers false
//   press on an armed button     -> disarmed; press() answers true (act)
//   kArmedSeconds of frames      -> disarmed, nothing else
//   disarm()                     -> disarmed, nothing else
//
// The armed state is a child node of the button holding what the button
// showed before, so it lives and goes with the button. Main loop only.
#pragma once

#include <string>

namespace cocos2d {
namespace ui {
class Button;
}
} // namespace cocos2d

namespace NSUI {

class NSConfirmButton
{
public:
    static constexpr float kArmedSeconds = 5.0f;
    static constexpr const char* kArmedTitle = "Delete?";
    static constexpr const char* kArmedName = "_NSConfirmButton_armed_";

    // True when this press is the second one: act now. Otherwise arms.
    static bool press(cocos2d::ui::Button* button, const std::string& armedTitle = kArmedTitle);
    static bool isArmed(const cocos2d::ui::Button* button);
    static void disarm(cocos2d::ui::Button* button);
};

} // namespace NSUI
