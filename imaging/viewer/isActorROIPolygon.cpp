/*
 * Builds a polygon one vertex at a time and draws it, with the last vertex acting as a rubber band
 * until the shape is closed. commitPoint fixes that vertex and appends a new one, finishPolygon
 * strips the construction vertices, and setFinished closes the shape. _closed stops further
 * editing and decides how the closing edge and the texts are drawn.
 */
#include "isActorROIPolygon.h"

#include "ROIPolygon.h"
#include "isDrawNode.h"

#include <algorithm>

namespace isImageSDK {

isActorROIPolygon* isActorROIPolygon::create()
{
    auto* actor = new isActorROIPolygon();
    if (!actor->init()) {
        actor->release();
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

bool isActorROIPolygon::init()
{
    if (!isActorROIBase::init()) {
        return false;
    }
    _closed = false;
    _lastLiftAppended = false;
    _noTouchScale = true;
    _drawNode = makeDrawNode();
    _stippleNode = makeDrawNode();
    if (_drawNode == nullptr || _stippleNode == nullptr) {
        return false;
    }
    _stippleNode->setLineStipple(true);
    return true;
}

void isActorROIPolygon::cleanup()
{
    isActorROIBase::cleanup();
    _drawNode = nullptr;
    _stippleNode = nullptr;
}

ROIData::Kind isActorROIPolygon::dataKind() const
{
    return ROIData::kPolygon;
}

ROIPolygon* isActorROIPolygon::polygon() const
{
    // The cast is unchecked: it holds only for data of the kind dataKind names.
    return static_cast<ROIPolygon*>(_data);
}

void isActorROIPolygon::setROIData(ROIData* data)
{
    const ROIData* before = _data;
    isActorROIBase::setROIData(data);
    // Setting the same object again keeps the state, so a polygon still being drawn is not closed
    // or reopened by it.
    if (_data != before) {
        _closed = _data != nullptr && _data->isValid();
    }
}

void isActorROIPolygon::setFinished()
{
    _closed = true;
    setDirty(true);
}

void isActorROIPolygon::commitPoint()
{
    ROIPolygon* shape = polygon();
    if (_closed || shape == nullptr || shape->getPointCount() < 2) {
        return;
    }
    const int32_t last = shape->getPointCount() - 1;
    // The flag is written on each lift that gets this far, because finishPolygon reads it to learn
    // how many vertices the double tap left behind.
    _lastLiftAppended = shape->getPoint(last).distance(shape->getPoint(last - 1)) > ROIData::kMinExtentMm;
    if (_lastLiftAppended) {
        // The copy starts on the vertex just placed and becomes the selected handle, so the next
        // drag moves the copy. With vertices 0 and 1, vertex 1 stays put and vertex 2 follows.
        shape->addPoint(shape->getPoint(last));
        _selectedHandle = last + 1;
        setDirty(true);
        syncPointCount();
    }
}

bool isActorROIPolygon::finishPolygon()
{
    ROIPolygon* shape = polygon();
    if (_closed || shape == nullptr) {
        return false;
    }
    // The rubber band always goes; the point under the double tap only when
    // its first tap made it a vertex: a tap on the last vertex appended none.
    const int32_t construction = _lastLiftAppended ? 2 : 1;
    // Tested before anything is removed, so a refusal leaves the shape as it was. With an appended
    // vertex, 5 vertices leave 3 and pass, while 4 leave 2 and are refused.
    if (shape->getPointCount() - construction < kMinVerticesToFinish) {
        return false;
    }
    for (int32_t k = 0; k < construction; ++k) {
        shape->removeLastPoint();
    }
    // _closed is still false here; setFinished is what closes the shape.
    _lastLiftAppended = false;
    _selectedHandle = shape->getPointCount() - 1;
    setDirty(true);
    syncPointCount();
    return true;
}

void isActorROIPolygon::drawShape()
{
    if (_drawNode == nullptr || _stippleNode == nullptr) {
        return;
    }
    const std::vector<cocos2d::Vec3>& vertices = polygon()->getVertices();
    const cocos2d::Color4F& color = _data->getColor();
    _drawNode->clear();
    _stippleNode->clear();
    for (size_t i = 1; i < vertices.size(); ++i) {
        _drawNode->drawLine(vertices[i - 1], vertices[i], color);
    }
    if (vertices.size() >= 2) {
        (_closed ? _drawNode : _stippleNode)->drawLine(vertices.back(), vertices.front(), color);
    }
    drawHandles(_drawNode);
    if (!_closed || vertices.empty()) {
        return;
    }
    setLabelText(_data->getText());
    // The label takes the leftmost x and the highest y over the vertices, the serial the leftmost
    // vertex itself.
    cocos2d::Vec2 leftmost = toWindow(vertices[0]);
    float top = leftmost.y;
    for (const cocos2d::Vec3& v : vertices) {
        const cocos2d::Vec2 p = toWindow(v);
        top = std::max(top, p.y);
        if (p.x < leftmost.x) {
            leftmost = p;
        }
    }
    positionLabel(leftmost.x, top);
    positionSerial(leftmost.x, leftmost.y);
}

} // namespace isImageSDK
