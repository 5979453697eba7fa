/*
 * Holds the process's measurements in a list with one reference each, behind a singleton made on
 * demand. Adding retains, while removing, clearing and destruction release.
 */
#include "isROIManager.h"

#include "ROIData.h"

#include <algorithm>

namespace isImageSDK {

namespace {

isROIManager* instance = nullptr; // one reference, the singleton's; main loop only

} // namespace

isROIManager* isROIManager::getInstance()
{
    if (instance == nullptr) {
        instance = new isROIManager();
        instance->init();
    }
    return instance;
}

isROIManager* isROIManager::getInstanceIfExists()
{
    return instance;
}

void isROIManager::destroyInstance()
{
    isROIManager* last = instance;
    // Cleared before the releases, so code they run finds no instance through getInstanceIfExists.
    instance = nullptr;
    if (last != nullptr) {
        last->removeAllObjects();
        last->release();
    }
}

isROIManager::~isROIManager()
{
    for (ROIData* data : _objects) {
        data->release();
    }
}

bool isROIManager::init()
{
    return true;
}

void isROIManager::removeAllObjects()
{
    std::vector<ROIData*> released;
    // The list is emptied first, so a destructor that looks into the registry meets no
    // half-released entries.
    released.swap(_objects);
    for (ROIData* data : released) {
        data->release();
    }
}

void isROIManager::addObject(ROIData* data)
{
    // Refusing duplicates keeps one reference per entry, which the release paths rely on.
    if (data == nullptr || containsObject(data)) {
        return;
    }
    data->retain();
    _objects.push_back(data);
}

bool isROIManager::removeObject(ROIData* data)
{
    auto it = std::find(_objects.begin(), _objects.end(), data);
    if (it == _objects.end()) {
        return false;
    }
    // Erased before the release, which may destroy the object.
    _objects.erase(it);
    data->release();
    return true;
}

bool isROIManager::containsObject(const ROIData* data) const
{
    return std::any_of(_objects.begin(), _objects.end(), [data](const ROIData* held) { return held->equal(data); });
}

} // namespace isImageSDK
