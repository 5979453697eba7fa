// ROIPolygon: a region bounded by an ordered list of vertices, closed from
// the last back to the first. Valid from 3 vertices; with exactly 3 only when
// no two lie closer than 0.05 mm.
//
// Owner: see ROIData. Main loop only.
#pragma once

#include "ROIData.h"

#include <vector>

namespace isImageSDK {

class ROIPolygon : public ROIData
{
public:
    // Autoreleased; null when init fails.
    static ROIPolygon* create();
    bool init() override;

    // The nearest vertex; the first of equally near ones.
    void nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                      int32_t& index) override;
    // Replaces a vertex; an index outside the list writes nowhere.
    void setPoint(int32_t index, const cocos2d::Vec3& point) override;
    int32_t getPointCount() const override { return static_cast<int32_t>(_vertices.size()); }
    // (0, 0, 0) outside the list.
    cocos2d::Vec3 getPoint(int32_t index) const override;
    bool isValid() const override;
    // The target's vertices are replaced by these, in order.
    void copy(ROIData* target) const override;

    void addPoint(const cocos2d::Vec3& point) { _vertices.push_back(point); }
    // Drops the last vertex; nothing when there is none.
    void removeLastPoint();
    const std::vector<cocos2d::Vec3>& getVertices() const { return _vertices; }

protected:
    ROIPolygon() = default;
    ~ROIPolygon() override = default;

private:
    std::vector<cocos2d::Vec3> _vertices;
};

} // namespace isImageSDK
