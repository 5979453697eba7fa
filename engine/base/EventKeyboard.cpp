/*
 * Builds a keyboard event from one key code and its pressed state, and pins two key values at
 * compile time.
 */
#include "base/EventKeyboard.h"

namespace cocos2d {

static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_CTRL) == 14, "Control must keep the value 14");
static_assert(static_cast<int>(EventKeyboard::KeyCode::KEY_ESCAPE) == 6, "Escape must keep the value 6");

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed)
{
}

} // namespace cocos2d
