/*
 * Draws a circular region from two stored points, the centre and a point on the rim, through one
 * draw node that init makes once the base has set itself up. drawShape clears that node and
 * rebuilds the outline in the camera's plane on each call, then places the texts if the data is
 * valid.
 */
#include "isActorROICircle.h"

#include "ROIData.h"
#include "isCamera.h"
#include "isDrawNode.h"
#include "isRenderWindow.h"

namespace isImageSDK {

isActorROICircle* isActorROICircle::create()
{
    auto* actor = new isActorROICircle();
    if (!actor->init()) {
        actor->release();
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

bool isActorROICircle::init()
{
    if (!isActorROIBase::init()) {
        return false;
    }
    _drawNode = makeDrawNode();
    return _drawNode != nullptr;
}

void isActorROICircle::cleanup()
{
    isActorROIBase::cleanup();
    // With the pointer null, a later drawShape returns before it draws.
    _drawNode = nullptr;
}

ROIData::Kind isActorROICircle::dataKind() const
{
    return ROIData::kCircle;
}

void isActorROICircle::drawShape()
{
    const isCamera* camera = getWindow()->getSceneCamera();
    if (_drawNode == nullptr || camera == nullptr) {
        return;
    }
    const cocos2d::Vec3 centre = _data->getPoint(0);
    const cocos2d::Vec3 rim = _data->getPoint(1);
    const float radius = centre.distance(rim);
    cocos2d::Color4F outline = _data->getColor();
    _drawNode->clear();
    if (_selectedHandle >= 0) {
        const bool centreSelected = _selectedHandle == 0;
        _drawNode->drawPoint(centre, _handleSize, centreSelected ? cocos2d::Color4F::RED : cocos2d::Color4F::YELLOW);
        // The outline takes the colour the centre point did not get, so the two stay
        // distinguishable.
        outline = centreSelected ? cocos2d::Color4F::YELLOW : cocos2d::Color4F::RED;
    }
    _drawNode->drawEllipse(centre, camera->getRightVector(), camera->getUpVector(), radius, 0.0f, 1.0f, 1.0f,
                           outline);
    // An invalid circle keeps its outline, but its label is neither refreshed nor moved.
    if (!_data->isValid()) {
        return;
    }
    setLabelText(_data->getText());
    const cocos2d::Vec2 c = toWindow(centre);
    const float r = c.distance(toWindow(rim));
    // Measured in the window: centre (100, 80) and r 30 put the label at (70, 110) and the serial
    // at (70, 80).
    positionLabel(c.x - r, c.y + r);
    positionSerial(c.x - r, c.y);
}

} // namespace isImageSDK
