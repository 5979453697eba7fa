/*
 * Reaches the director's scheduler without ever creating a director, for queueing work and for
 * removing it.
 */
#include "NSMainLoop.h"

#include "DebugLog.h"

#include "base/Director.h"
#include "base/Scheduler.h"

namespace NSUI {

bool NSMainLoop::handBack(void* target, std::function<void()> function)
{
    if (cocos2d::Director::performInMainLoopIfExists(target, std::move(function))) {
        return true;
    }
    // The target is only printed, not dereferenced.
    debugLog("NSMainLoop: hand-back for %p dropped: no director runs the main loop", target);
    return false;
}

void NSMainLoop::dropHandBacks(void* target)
{
    // getInstance() would make a director here merely to search its new queue.
    if (cocos2d::Director* director = cocos2d::Director::getInstanceIfExists()) {
        director->getScheduler()->removeFunctionInCocosThread(target);
    }
}

} // namespace NSUI
