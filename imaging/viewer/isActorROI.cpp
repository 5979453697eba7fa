/*
 * Shows the measurements that belong to what the window displays now. The data objects live in a
 * shared registry, each marked with a group key made from data name, orientation and slice index;
 * this layer holds only actors for those whose key matches its own. A slice notification changes
 * the key, drops the actors and rebuilds them from the registry, so measurements come back when
 * their slice does. New measurements all pass through adopt, which marks, shows and registers
 * them. Removing one deletes it from the registry as well, while releasing the actors leaves the
 * data there.
 */
#include "isActorROI.h"

#include "ROICircle.h"
#include "ROIData.h"
#include "ROILine.h"
#include "ROIAngle.h"
#include "ROIPoint.h"
#include "ROIPolygon.h"
#include "isActorROIAngle.h"
#include "isActorROICircle.h"
#include "isActorROILine.h"
#include "isActorROIPoint.h"
#include "isActorROIPolygon.h"
#include "isCamera.h"
#include "isDcmScan.h"
#include "isImageData.h"
#include "isROIManager.h"
#include "isRenderWindow.h"
#include "isSliceInfo.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace isImageSDK {

isActorROI* isActorROI::create()
{
    auto* layer = new isActorROI();
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

isActorROI::~isActorROI()
{
    releaseMeasurementActors();
}

bool isActorROI::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    releaseMeasurementActors();
    _dataName.clear();
    // Minus one stands for not yet known, so a first notification with value 0 still counts as a
    // change. A group key of 0 means it has to be computed.
    _orientWireValue = -1;
    _sliceIndex = -1;
    _groupKey = 0;
    _nextSerial = 1;
    return true;
}

void isActorROI::cleanup()
{
    // The actors are ended while the base still has its window. The observers go as well, because
    // their handler captures this object.
    releaseMeasurementActors();
    isActorObject::cleanup();
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

void isActorROI::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    isRenderWindow* scope = getWindow();
    if (scope == nullptr) {
        return;
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // One handler serves both ids, and with the window as scope, slice changes in other panes do
    // not reach this layer.
    const NSUI::NSNotificationCallback handler = [this](cocos2d::Ref* sender, unsigned int id,
                                                        NSUI::NSNotificationData* data) {
        onSliceChanged(sender, id, data);
    };
    centre->addObserver(this, scope, handler, NSUI::CMD_SLICE_ORIENT_CHANGED);
    centre->addObserver(this, scope, handler, NSUI::CMD_SLICE_INDEX_CHANGED);
}

void isActorROI::releaseMeasurementActors()
{
    std::vector<isActorROIBase*> released;
    // The list is emptied before any actor is ended, so a call that comes back into the layer
    // during cleanup finds no half-released actors and cannot disturb this loop.
    released.swap(_actors);
    for (isActorROIBase* actor : released) {
        // Ended here even when the interactor still holds it: its nodes
        // leave the window and it hears nothing more.
        actor->cleanup();
        actor->release();
    }
}

void isActorROI::setDataName(const std::string& name)
{
    std::string effective = name;
    // An empty name is replaced by the file path of the first slice, if the window has an image.
    // Without one it stays empty and still takes part in the key.
    if (effective.empty()) {
        isRenderWindow* window = getWindow();
        if (isImageData* data = window != nullptr ? window->getImageData() : nullptr) {
            data->updateGeometry();
            if (const isSliceInfo* first = data->peekSlice(0)) {
                effective = first->filePath;
            }
        }
    }
    if (effective == _dataName) {
        return;
    }
    // Key and actors depend on the name, so both are dropped. Nothing is rebuilt here: the layer
    // stays empty until rebuild runs or a measurement is added. setOrientation and setSliceIndex
    // work the same way.
    _groupKey = 0;
    _dataName = effective;
    releaseMeasurementActors();
}

void isActorROI::setOrientation(int orientation)
{
    if (orientation == _orientWireValue) {
        return;
    }
    _groupKey = 0;
    _orientWireValue = orientation;
    releaseMeasurementActors();
}

void isActorROI::setSliceIndex(int index)
{
    if (index == _sliceIndex) {
        return;
    }
    _groupKey = 0;
    _sliceIndex = index;
    releaseMeasurementActors();
}

void isActorROI::onSliceChanged(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    const std::string json = data != nullptr ? data->getStringValue() : std::string();
    switch (id) {
    // A missing key reads as 0, for the orientation and for the index alike.
    case NSUI::CMD_SLICE_ORIENT_CHANGED: setOrientation(NSUI::UIJson::getInt(json, "orient", 0)); break;
    case NSUI::CMD_SLICE_INDEX_CHANGED: setSliceIndex(NSUI::UIJson::getInt(json, "index", 0)); break;
    default: return;
    }
    // Runs even when the value did not change, so a repeated notification also picks up data
    // registered in the meantime.
    rebuild();
}

uint32_t isActorROI::getGroupKey()
{
    if (_groupKey == 0) {
        // The commas keep the parts apart: orientation 1 with slice 12 gives "1,12", while 11 with
        // 2 gives "11,2". A key that folds to 0 is simply computed again on each call.
        _groupKey = foldedKey(_dataName + "," + std::to_string(_orientWireValue) + "," + std::to_string(_sliceIndex));
    }
    return _groupKey;
}

isActorROIBase* isActorROI::makeActor(int32_t dataKind)
{
    switch (dataKind) {
    case ROIData::kLine: return isActorROILine::create();
    case ROIData::kAngle: return isActorROIAngle::create();
    case ROIData::kPoint: return isActorROIPoint::create();
    case ROIData::kCircle: return isActorROICircle::create();
    case ROIData::kPolygon: return isActorROIPolygon::create();
    default: return nullptr;
    }
}

void isActorROI::rebuild()
{
    releaseMeasurementActors();
    // Serials start again at 1 for each group, and skipped data use none: three matches among five
    // registered objects get 1, 2 and 3, leaving 4 for the next one added.
    _nextSerial = 1;
    const uint32_t key = getGroupKey();
    // A copy: the registry is not changed here, but the list is walked
    // while actors are made.
    const std::vector<ROIData*> registered = isROIManager::getInstance()->getObjects();
    for (ROIData* data : registered) {
        if (data->getGroupKey() != key || !data->isValid()) {
            continue;
        }
        isActorROIBase* actor = makeActor(data->getKind());
        if (actor == nullptr) {
            continue;
        }
        actor->setROIData(data);
        actor->attachToWindow(getWindow());
        actor->setSerial(_nextSerial++);
        // The layer's own reference, given back in releaseMeasurementActors or removeROI.
        actor->retain();
        _actors.push_back(actor);
    }
}

isActorROIBase* isActorROI::adopt(ROIData* data, int32_t handle)
{
    if (data == nullptr) {
        return nullptr;
    }
    // Checked before anything is changed, so data of a kind without an actor is neither marked nor
    // registered.
    isActorROIBase* actor = makeActor(data->getKind());
    if (actor == nullptr) {
        return nullptr;
    }
    // Without the current key the measurement would show now but be passed over by the next
    // rebuild. It also ties the data to the slice shown at this moment.
    data->setGroupKey(getGroupKey());
    actor->setROIData(data);
    actor->attachToWindow(getWindow());
    actor->setSerial(_nextSerial++);
    actor->setSelectedHandle(handle);
    actor->setDirty(true);
    actor->retain();
    _actors.push_back(actor);
    isROIManager::getInstance()->addObject(data);
    return actor;
}

isMeasurementActor* isActorROI::addPointROI(const cocos2d::Vec3& point)
{
    ROIPoint* data = ROIPoint::create();
    if (data != nullptr) {
        data->setPoint(0, point);
    }
    // A null from create is passed on, and adopt answers it with null; the other add methods rely
    // on this too.
    return adopt(data, 0);
}

isMeasurementActor* isActorROI::addAngleROI(const cocos2d::Vec3& point)
{
    ROIAngle* data = ROIAngle::create();
    if (data != nullptr) {
        // All points start in the same place, with handle 1 selected.
        for (int32_t i = 0; i < ROIAngle::kPointCount; ++i) {
            data->setPoint(i, point);
        }
    }
    return adopt(data, 1);
}

isMeasurementActor* isActorROI::addPolygonROI(const cocos2d::Vec3& first, const cocos2d::Vec3& second)
{
    ROIPolygon* data = ROIPolygon::create();
    if (data != nullptr) {
        data->addPoint(first);
        data->addPoint(second);
    }
    return adopt(data, 1);
}

isMeasurementActor* isActorROI::addLineOrCircleROI(isMeasurementActor::Kind kind, const cocos2d::Vec3& point)
{
    ROIData* data = nullptr;
    switch (kind) {
    case isMeasurementActor::kLine: data = ROILine::create(); break;
    case isMeasurementActor::kCircle: data = ROICircle::create(); break;
    default: return nullptr;
    }
    if (data != nullptr) {
        // Both points coincide, so the shape starts with no extent and handle 1 selected.
        data->setPoint(0, point);
        data->setPoint(1, point);
    }
    return adopt(data, 1);
}

isMeasurementActor* isActorROI::pickROI(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction)
{
    float best = kNoPickDistance;
    isActorROIBase* hit = nullptr;
    int32_t hitIndex = -1;
    for (isActorROIBase* actor : _actors) {
        ROIData* data = actor->getROIData();
        if (data == nullptr) {
            continue;
        }
        float distance = 0.0f;
        int32_t index = -1;
        data->nearestPoint(origin, direction, distance, index);
        // A negative index means the data found no point. The strict comparison lets the earlier
        // actor win when two are equally near.
        if (index >= 0 && distance < best) {
            best = distance;
            hit = actor;
            hitIndex = index;
        }
    }
    if (hit == nullptr) {
        return nullptr;
    }
    isRenderWindow* window = getWindow();
    const isCamera* camera = window != nullptr ? window->getSceneCamera() : nullptr;
    if (camera == nullptr) {
        return nullptr;
    }
    // In a parallel view the distance is turned into screen units before it meets the pick radius:
    // 3 at 0.5 per unit becomes 6. Scaling only the winner is enough, as one positive factor does
    // not change which is nearest. A perspective view compares the distance as it is.
    if (!camera->isPerspective()) {
        // Nothing divides by a view that gives no scale.
        const float unit = isActorROIBase::screenUnitOf(window);
        if (!std::isfinite(unit) || unit <= 0.0f) {
            return nullptr;
        }
        best /= unit;
    }
    // Written as a negation so that a distance that is not a number is refused too. A miss leaves
    // every actor's selected handle as it was.
    if (!(best <= kPickRadius)) {
        return nullptr;
    }
    if (hit->getSelectedHandle() != hitIndex) {
        hit->setSelectedHandle(hitIndex);
        hit->setDirty(true);
    }
    return hit;
}

void isActorROI::removeROI(isMeasurementActor* measurement)
{
    // The pointer is only compared, never followed, so one that is not in this layer does nothing.
    auto it = std::find_if(_actors.begin(), _actors.end(),
                           [measurement](const isActorROIBase* actor) { return actor == measurement; });
    if (it == _actors.end()) {
        return;
    }
    isActorROIBase* actor = *it;
    _actors.erase(it);
    // Only the highest serial is given back. With 1, 2 and 3 in use, removing 3 makes the next one
    // 3 again; removing 1 leaves it at 4, so no two actors share a number.
    if (actor->getSerial() == _nextSerial - 1) {
        --_nextSerial;
    }
    // Taken out of the registry, or the next rebuild would bring the measurement back. The data is
    // read before cleanup, and the actor's release comes last because it may end the object.
    if (ROIData* data = actor->getROIData()) {
        if (isROIManager* registry = isROIManager::getInstanceIfExists()) {
            registry->removeObject(data);
        }
    }
    actor->cleanup();
    actor->release();
}

void isActorROI::removeROIByDataId(unsigned int id)
{
    for (isActorROIBase* actor : _actors) {
        ROIData* data = actor->getROIData();
        if (data != nullptr && data->getRefID() == id) {
            removeROI(actor);
            // Has to leave at once, since removeROI erased an element of the list this loop is
            // walking. Only the first match is removed.
            return;
        }
    }
}

} // namespace isImageSDK
