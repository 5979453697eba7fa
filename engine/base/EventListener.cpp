/*
 * Stores a listener's type and id; the default handler ignores its event.
 */
#include "base/EventListener.h"

namespace cocos2d {

EventListener::EventListener(Type type, const ListenerID& listenerID)
    : _type(type), _listenerID(listenerID)
{
}

void EventListener::handleEvent(Event*) {}

} // namespace cocos2d
