// isActorROI: the measurement layer of one pane. It knows which image data
// (data name), orientation and slice the pane shows, files new measurements
// under that slice's group key, shows one measurement actor for each valid
// registered measurement of the key, finds the one under a touch and removes
// measurements (from the pane and the registry).
//
//   setDataName / setOrientation / setSliceIndex with a new value
//                                  -> key forgotten, every actor let go
//   9094 {"orient"} / 9093 {"index"} in the window (the image actor's
//   1-based values)                -> stored as given, then rebuild
//   rebuild                        -> actors made again from the registry, in
//                                     its order, serials from 1
//   addPointROI / addAngleROI / addPolygonROI / addLineOrCircleROI
//                                  -> a new measurement in the registry, its
//                                     actor numbered with the next serial
//   removeROI                      -> out of the pane and the registry; the
//                                     highest serial is handed out again
//
// Group key: foldedKey of "data name,orientation,index". The data name is the
// image data's key, unique for a series folder; data without a key (one
// file read alone, data built in memory) is named by its first slice's file
// path instead, so unrelated images never share a group.
//
// Owner: the pane's actor manager (retained there), made on first use.
// Main loop only.
//
// Notification ids written by number above and below: 9093 `CMD_SLICE_INDEX_CHANGED`,
// 9094 `CMD_SLICE_ORIENT_CHANGED`.
#pragma once

#include "isActorObject.h"
#include "isMeasurementActor.h"
#include "isRenderWindowActors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class ROIData;
class isActorROIBase;

class isActorROI : public isActorObject, public isRenderWindowROILayer
{
public:
    // A touch farther than this many window units from every control point
    // picks nothing.
    static constexpr float kPickRadius = 15.0f;
    static constexpr float kNoPickDistance = 999999.0f;

    // Autoreleased; null when init fails.
    static isActorROI* create();
    // No data name, orientation and index -1, key 0, serials from 1.
    bool init() override;
    // Every measurement actor let go, then the base cleanup.
    void cleanup() override;
    // The base; with a window: 9093 and 9094 in its scope.
    void attachToWindow(isRenderWindow* window) override;

    // isRenderWindowROILayer
    void setDataName(const std::string& name) override;
    isMeasurementActor* pickROI(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction) override;
    isMeasurementActor* addPointROI(const cocos2d::Vec3& point) override;
    isMeasurementActor* addAngleROI(const cocos2d::Vec3& point) override;
    isMeasurementActor* addPolygonROI(const cocos2d::Vec3& first, const cocos2d::Vec3& second) override;
    isMeasurementActor* addLineOrCircleROI(isMeasurementActor::Kind kind, const cocos2d::Vec3& point) override;
    void removeROI(isMeasurementActor* measurement) override;

    // The actor whose measurement's reference id is id; nothing when none.
    void removeROIByDataId(unsigned int id);
    void setOrientation(int orientation);
    void setSliceIndex(int index);
    void onSliceChanged(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    uint32_t getGroupKey();
    void rebuild();

    const std::string& getDataName() const { return _dataName; }
    int getOrientation() const { return _orientWireValue; }
    int getSliceIndex() const { return _sliceIndex; }
    const std::vector<isActorROIBase*>& getActors() const { return _actors; }
    int32_t getNextSerial() const { return _nextSerial; }

protected:
    isActorROI() = default;
    ~isActorROI() override;

private:
    // Detaches and releases every actor; the list empties.
    void releaseMeasurementActors();
    // A new actor for data (group key stamped, registered), attached,
    // numbered, listed, with handle selected.
    isActorROIBase* adopt(ROIData* data, int32_t handle);
    // An actor of the data's kind (autoreleased), or null.
    static isActorROIBase* makeActor(int32_t dataKind);

    std::string _dataName;
    // 9094's value as the image actor sends it (isActorImage::orientWireValue,
    // 0 for no plane), kept as given: group keys already stored are made of it.
    int32_t _orientWireValue = -1;
    int32_t _sliceIndex = -1;
    uint32_t _groupKey = 0;              // 0: not computed
    std::vector<isActorROIBase*> _actors; // one reference each
    int32_t _nextSerial = 1;
};

} // namespace isImageSDK
