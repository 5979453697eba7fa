/*
 * Draws the segment between the data's two points and labels it with their distance. Both the
 * strokes and the text are rebuilt from the points on each drawShape, so the label follows a
 * dragged end with no stored length to update.
 */
#include "isActorROILine.h"

#include "ROIData.h"
#include "isDrawNode.h"

#include <algorithm>
#include <cstdio>

namespace isImageSDK {

isActorROILine* isActorROILine::create()
{
    auto* actor = new isActorROILine();
    if (!actor->init()) {
        actor->release();
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

bool isActorROILine::init()
{
    if (!isActorROIBase::init()) {
        return false;
    }
    _drawNode = makeDrawNode();
    return _drawNode != nullptr;
}

void isActorROILine::cleanup()
{
    isActorROIBase::cleanup();
    _drawNode = nullptr;
}

ROIData::Kind isActorROILine::dataKind() const
{
    return ROIData::kLine;
}

void isActorROILine::drawShape()
{
    if (_drawNode == nullptr) {
        return;
    }
    const cocos2d::Vec3 p0 = _data->getPoint(0);
    const cocos2d::Vec3 p1 = _data->getPoint(1);
    _drawNode->clear();
    _drawNode->drawLine(p0, p1, _data->getColor());
    drawHandles(_drawNode);

    char text[64];
    std::snprintf(text, sizeof(text), "%.1fmm", static_cast<double>(p0.distance(p1)));
    setLabelText(text);
    const cocos2d::Vec2 a = toWindow(p0);
    const cocos2d::Vec2 b = toWindow(p1);
    // The label's x and y may come from different ends: (10, 60) and (50, 90) put it at (10, 90),
    // while the serial goes to the left end itself, (10, 60).
    positionLabel(std::min(a.x, b.x), std::max(a.y, b.y));
    const cocos2d::Vec2& left = a.x <= b.x ? a : b;
    positionSerial(left.x, left.y);
}

} // namespace isImageSDK
