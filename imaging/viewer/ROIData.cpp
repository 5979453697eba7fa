/*
 * Supplies what the measurement kinds share: common attributes, copying and the ray distance used
 * for picking. clone creates an object from the kind code and then calls the virtual copy, so each
 * kind's code must match its class. The geometry methods here are the defaults of a measurement
 * without control points.
 */
#include "ROIData.h"

#include "ROIAngle.h"
#include "ROICircle.h"
#include "ROILine.h"
#include "ROIPoint.h"
#include "ROIPolygon.h"

#include <cmath>
#include <typeinfo>

namespace isImageSDK {

bool ROIData::init()
{
    if (!isObject::init()) {
        return false;
    }
    _kind = kNone;
    _reserved[0] = _reserved[1] = _reserved[2] = 0;
    _groupKey = 0;
    _color = cocos2d::Color4F::GREEN;
    _text.clear();
    return true;
}

void ROIData::nearestPoint(const cocos2d::Vec3&, const cocos2d::Vec3&, float&, int32_t& index)
{
    // The distance is left untouched, so a caller has to check the index before reading it.
    index = -1;
}

void ROIData::setPoint(int32_t, const cocos2d::Vec3&) {}

int32_t ROIData::getPointCount() const
{
    return 0;
}

cocos2d::Vec3 ROIData::getPoint(int32_t) const
{
    return cocos2d::Vec3::ZERO;
}

bool ROIData::isValid() const
{
    return true;
}

void ROIData::copyBase(ROIData* target) const
{
    if (target == nullptr) {
        return;
    }
    target->_kind = _kind;
    for (int i = 0; i < 3; ++i) {
        target->_reserved[i] = _reserved[i];
    }
    target->_groupKey = _groupKey;
    target->_color = _color;
    target->_text = _text;
}

void ROIData::copy(ROIData* target) const
{
    copyBase(target);
}

void ROIData::copyFixedPoints(ROIData* target) const
{
    copyBase(target);
    // Compares the actual classes, not the kind codes, because copyBase has just made the codes
    // equal.
    if (target == nullptr || typeid(*target) != typeid(*this)) {
        return;
    }
    // Ascending order matters for the circle: setting point 0 also shifts its rim point, and
    // setting point 1 afterwards puts the rim where it belongs.
    for (int32_t i = 0; i < getPointCount(); ++i) {
        target->setPoint(i, getPoint(i));
    }
}

ROIData* ROIData::createOfKind(int32_t kind)
{
    switch (kind) {
    case kLine: return ROILine::create();
    case kAngle: return ROIAngle::create();
    case kPoint: return ROIPoint::create();
    case kCircle: return ROICircle::create();
    case kPolygon: return ROIPolygon::create();
    default: return nullptr;
    }
}

ROIData* ROIData::clone() const
{
    ROIData* made = createOfKind(_kind);
    // Null when the kind is still kNone, as createOfKind has no class for it.
    if (made != nullptr) {
        copy(made);
    }
    return made;
}

float ROIData::distanceToRay(const cocos2d::Vec3& point, const cocos2d::Vec3& origin, const cocos2d::Vec3& direction,
                             cocos2d::Vec3* foot)
{
    const double dx = direction.x;
    const double dy = direction.y;
    const double dz = direction.z;
    const double dd = dx * dx + dy * dy + dz * dz;
    double t = 0.0;
    // Dividing by dd makes the length of direction irrelevant; a zero direction leaves t at 0 and
    // measures to the origin. For origin (0, 0, 0), direction (0, 0, 2) and point (3, 4, 10), t is
    // 20 / 4 = 5, the foot (0, 0, 10) and the distance 5. A negative t is kept, so points behind
    // the origin are measured against the extended line.
    if (dd > 0.0) {
        const double pd = point.x * dx + point.y * dy + point.z * dz;
        const double od = origin.x * dx + origin.y * dy + origin.z * dz;
        t = (pd - od) / dd;
    }
    const double fx = origin.x + t * dx;
    const double fy = origin.y + t * dy;
    const double fz = origin.z + t * dz;
    if (foot != nullptr) {
        foot->set(static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fz));
    }
    const double ex = point.x - fx;
    const double ey = point.y - fy;
    const double ez = point.z - fz;
    return static_cast<float>(std::sqrt(ex * ex + ey * ey + ez * ez));
}

} // namespace isImageSDK
