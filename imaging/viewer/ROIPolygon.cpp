/*
 * Keeps a region's corner points in drawing order and finds the one a touch ray passes closest to.
 * Reads and writes by index are checked against the list first, so a stale index yields the zero
 * point or changes nothing. Three points are the fewest that bound a region, and only at exactly
 * three is their spacing tested as well.
 */
#include "ROIPolygon.h"

namespace isImageSDK {

namespace {

// Where a polygon's nearest-vertex search starts: farther than any touch.
constexpr float kNoVertexDistance = 99999.0f;

} // namespace

ROIPolygon* ROIPolygon::create()
{
    return createKind(new ROIPolygon());
}

bool ROIPolygon::init()
{
    if (!ROIData::init()) {
        return false;
    }
    _kind = kPolygon;
    _vertices.clear();
    return true;
}

void ROIPolygon::nearestPoint(const cocos2d::Vec3& origin, const cocos2d::Vec3& direction, float& distance,
                              int32_t& index)
{
    distance = kNoVertexDistance;
    // Remains -1 when the list is empty or no vertex lies nearer than the starting distance.
    index = -1;
    for (size_t i = 0; i < _vertices.size(); ++i) {
        const float d = distanceToRay(_vertices[i], origin, direction);
        if (d < distance) {
            distance = d;
            index = static_cast<int32_t>(i);
        }
    }
}

void ROIPolygon::setPoint(int32_t index, const cocos2d::Vec3& point)
{
    if (index >= 0 && index < getPointCount()) {
        _vertices[static_cast<size_t>(index)] = point;
    }
}

cocos2d::Vec3 ROIPolygon::getPoint(int32_t index) const
{
    if (index < 0 || index >= getPointCount()) {
        return cocos2d::Vec3::ZERO;
    }
    return _vertices[static_cast<size_t>(index)];
}

bool ROIPolygon::isValid() const
{
    if (_vertices.size() < 3) {
        return false;
    }
    if (_vertices.size() > 3) {
        return true;
    }
    return _vertices[0].distance(_vertices[1]) >= kMinExtentMm &&
           _vertices[1].distance(_vertices[2]) >= kMinExtentMm &&
           _vertices[0].distance(_vertices[2]) >= kMinExtentMm;
}

void ROIPolygon::copy(ROIData* target) const
{
    copyBase(target);
    // A target of another kind gets only what copyBase does; there is no vertex list to fill.
    if (auto* polygon = dynamic_cast<ROIPolygon*>(target)) {
        polygon->_vertices = _vertices;
    }
}

void ROIPolygon::removeLastPoint()
{
    if (!_vertices.empty()) {
        _vertices.pop_back();
    }
}

} // namespace isImageSDK
