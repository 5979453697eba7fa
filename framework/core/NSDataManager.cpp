#include "NSDataManager.h"

#include "base/Director.h"
#include "base/Scheduler.h"

namespace NSUI {

namespace {

// Main loop only.
NSDataManager* s_instance = nullptr;

} // namespace

NSDataManager* NSDataManager::getInstance()
{
    if (s_instance == nullptr) {
        s_instance = new NSDataManager();
        s_instance->init();
    }
    return s_instance;
}

NSDataManager* NSDataManager::getInstanceIfExists()
{
    return s_instance;
}

void NSDataManager::destroyInstance()
{
    NSDataManager* manager = s_instance;
    s_instance = nullptr;
    CC_SAFE_RELEASE(manager);
}

NSDataManager::~NSDataManager()
{
    // A tick left scheduled would call into a freed manager.
    setScheduled(false);
}

bool NSDataManager::init()
{
    _scheduled = false;
    return true;
}

void NSDataManager::addObject(NSDatas* object)
{
    if (object != nullptr) {
        _objects.pushBack(object);
    }
}

void NSDataManager::setScheduled(bool on)
{
    if (on == _scheduled) {
        return;
    }
    // At exit the director may have gone first, taking the tick with it;
    // asking for one here would make a new director that nobody frees.
    cocos2d::Director* director = on ? cocos2d::Director::getInstance() : cocos2d::Director::getInstanceIfExists();
    cocos2d::Scheduler* scheduler = director != nullptr ? director->getScheduler() : nullptr;
    if (on) {
        scheduler->schedule([this](float seconds) { tick(seconds); }, this, kTickIntervalSeconds,
                            cocos2d::CC_REPEAT_FOREVER, kFirstTickDelaySeconds, false, kTickKey);
    } else if (scheduler != nullptr) {
        scheduler->unschedule(kTickKey, this);
    }
    _scheduled = on;
}

void NSDataManager::tick(float seconds)
{
    // A copy: an update may register further objects.
    const cocos2d::Vector<NSDatas*> objects = _objects;
    for (NSDatas* object : objects) {
        object->update(seconds);
    }
}

void NSDataManager::clear()
{
    const cocos2d::Vector<NSDatas*> objects = _objects;
    for (NSDatas* object : objects) {
        object->cancelRequests();
    }
    _objects.clear();
    setScheduled(false);
}

} // namespace NSUI
