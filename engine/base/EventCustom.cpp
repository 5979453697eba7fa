/*
 * Tags the event as CUSTOM, so dispatchEvent() finds its listeners by name.
 */
#include "base/EventCustom.h"

namespace cocos2d {

EventCustom::EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

} // namespace cocos2d
