/*
 * Marks one point with an open cross and shows the data's text beside it. drawShape takes the
 * cross's directions from the window's camera, so the strokes lie in the view plane however the
 * camera is turned, and it places the texts from the point's projection into the window.
 */
#include "isActorROIPoint.h"

#include "ROIData.h"
#include "isCamera.h"
#include "isDrawNode.h"
#include "isRenderWindow.h"

namespace isImageSDK {

isActorROIPoint* isActorROIPoint::create()
{
    auto* actor = new isActorROIPoint();
    if (!actor->init()) {
        actor->release();
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

bool isActorROIPoint::init()
{
    if (!isActorROIBase::init()) {
        return false;
    }
    _drawNode = makeDrawNode();
    return _drawNode != nullptr;
}

void isActorROIPoint::cleanup()
{
    isActorROIBase::cleanup();
    _drawNode = nullptr;
}

ROIData::Kind isActorROIPoint::dataKind() const
{
    return ROIData::kPoint;
}

void isActorROIPoint::drawShape()
{
    const isCamera* camera = getWindow()->getSceneCamera();
    if (_drawNode == nullptr || camera == nullptr) {
        return;
    }
    const cocos2d::Vec3 p = _data->getPoint(0);
    // Scaling both axes by the screen unit turns the gap and reach, given in window units, into
    // scene lengths.
    const float s = getScreenUnit();
    const cocos2d::Vec3 right = camera->getRightVector() * s;
    const cocos2d::Vec3 up = camera->getUpVector() * s;
    const cocos2d::Color4F color = _selectedHandle >= 0 ? cocos2d::Color4F::RED : _data->getColor();
    _drawNode->clear();
    // Each axis gives two strokes, one on either side; the middle stays open so the probed spot is
    // not covered.
    for (const cocos2d::Vec3& axis : {right, up}) {
        _drawNode->drawLine(p + axis * kCrossGap, p + axis * kCrossReach, color);
        _drawNode->drawLine(p - axis * kCrossGap, p - axis * kCrossReach, color);
    }

    setLabelText(_data->getText());
    const cocos2d::Vec2 at = toWindow(p);
    positionLabel(at.x - kLabelOffset, at.y + kLabelOffset);
    positionSerial(at.x - kLabelOffset, at.y);
}

} // namespace isImageSDK
