#include "base/EventTouch.h"

namespace cocos2d {

EventTouch::EventTouch() : Event(Type::TOUCH) {}

} // namespace cocos2d
