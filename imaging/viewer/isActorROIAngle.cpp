/*
 * Draws an angle as two lines from point 0 to points 1 and 2, with its size in degrees as the
 * label. A small state, the selected handle plus a closed flag, walks the user through placing the
 * arm ends; each step marks the actor dirty and the base's redraw later calls the drawing code
 * here.
 */
#include "isActorROIAngle.h"

#include "ROIAngle.h"
#include "isDrawNode.h"

#include <algorithm>
#include <cstdio>

namespace isImageSDK {

isActorROIAngle* isActorROIAngle::create()
{
    auto* actor = new isActorROIAngle();
    if (!actor->init()) {
        actor->release();
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

bool isActorROIAngle::init()
{
    if (!isActorROIBase::init()) {
        return false;
    }
    _closed = false;
    _drawNode = makeDrawNode();
    return _drawNode != nullptr;
}

void isActorROIAngle::cleanup()
{
    isActorROIBase::cleanup();
    _drawNode = nullptr;
}

ROIData::Kind isActorROIAngle::dataKind() const
{
    return ROIData::kAngle;
}

void isActorROIAngle::setROIData(ROIData* data)
{
    // The base ignores repeated data and data of another kind, so the pointer is compared around
    // the call: the closed flag changes only when a measurement was really taken over. The old
    // pointer may be released by then and must not be dereferenced.
    const ROIData* before = _data;
    isActorROIBase::setROIData(data);
    if (_data != before) {
        _closed = _data != nullptr && _data->isValid();
    }
}

void isActorROIAngle::advanceHandle()
{
    if (_closed || _data == nullptr) {
        return;
    }
    // While the first arm is too short the handle stays at 1, so a mere tap does not start the
    // second arm.
    if (_selectedHandle == 1 && _data->getPoint(0).distance(_data->getPoint(1)) > ROIData::kMinExtentMm) {
        _selectedHandle = 2;
        setDirty(true);
    } else if (_selectedHandle == 2) {
        _closed = true;
        setDirty(true);
    }
}

void isActorROIAngle::drawShape()
{
    if (_drawNode == nullptr) {
        return;
    }
    const cocos2d::Vec3 vertex = _data->getPoint(0);
    const cocos2d::Vec3 p1 = _data->getPoint(1);
    const cocos2d::Vec3 p2 = _data->getPoint(2);
    _drawNode->clear();
    _drawNode->drawLine(vertex, p1, _data->getColor());
    _drawNode->drawLine(vertex, p2, _data->getColor());
    drawHandles(_drawNode);
    // An invalid angle still shows its lines and handles, but its label text and place stay as
    // they were.
    if (!_data->isValid()) {
        return;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.1fdeg", static_cast<double>(static_cast<ROIAngle*>(_data)->getAngleDegrees()));
    // Text goes before position, because this call creates the label and the clamping in
    // positionLabel needs its final size.
    setLabelText(text);
    // Label and serial use different corners. With window points (100,50), (40,20) and (160,80)
    // the label is wanted above (40,80), the serial left of (40,20).
    const cocos2d::Vec2 points[3] = {toWindow(vertex), toWindow(p1), toWindow(p2)};
    float left = points[0].x;
    float top = points[0].y;
    const cocos2d::Vec2* leftmost = &points[0];
    for (const cocos2d::Vec2& p : points) {
        left = std::min(left, p.x);
        top = std::max(top, p.y);
        if (p.x < leftmost->x) {
            leftmost = &p;
        }
    }
    positionLabel(left, top);
    positionSerial(leftmost->x, leftmost->y);
}

} // namespace isImageSDK
