#include "base/Event.h"

namespace cocos2d {

Event::Event(Type type) : _type(type) {}

} // namespace cocos2d
