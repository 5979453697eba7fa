/*
 * Holds one measurement and keeps its shape, label and serial number in step with the window.
 * Edits, drags and camera changes only set flags; the window-visited notification then runs
 * redraw, which calls the subclass's drawShape, and that calls back into the label and serial
 * helpers here. Kinds that want statistics post a copy of the measurement on the frame queue, and
 * the answer returns through the same notification handler. Observers exist only after
 * attachToWindow with a window, and cleanup removes them.
 */
#include "isActorROIBase.h"

#include "ROIData.h"
#include "isCamera.h"
#include "isDrawNode.h"
#include "isNodeText.h"
#include "isRenderWindow.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "platform/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace isImageSDK {

namespace {

constexpr float kMmPerInch = 25.4f;

} // namespace

isActorROIBase::~isActorROIBase()
{
    CC_SAFE_RELEASE_NULL(_data);
}

bool isActorROIBase::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    _selectedHandle = -1;
    _dirty = false;
    _labelMoved = false;
    _viewMoved = false;
    _dragOffsetKnown = false;
    _label = nullptr;
    _serialNode = nullptr;
    _serial = 0;
    _noTouchScale = false;
    _fontSize = kFontSize;
    _handleSize = kHandleSize;
    CC_SAFE_RELEASE_NULL(_data);
    _pointCount = 0;
    return true;
}

void isActorROIBase::cleanup()
{
    isActorObject::cleanup();
    // Asks for an existing centre only, so that teardown does not create one.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    // The base released the nodes.
    _label = nullptr;
    _serialNode = nullptr;
    CC_SAFE_RELEASE_NULL(_data);
}

void isActorROIBase::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Old registrations go first: attaching again would otherwise deliver each notification twice,
    // and detaching with a null window must leave none behind.
    centre->removeAllObservers(this);
    isRenderWindow* scope = getWindow();
    if (scope == nullptr) {
        return;
    }
    // The handler captures a bare this and keeps nothing alive, so the registrations must be
    // removed before the actor is destroyed.
    const NSUI::NSNotificationCallback handler = [this](cocos2d::Ref* sender, unsigned int id,
                                                        NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    centre->addObserver(this, scope, handler, NSUI::CMD_ROI_LABEL_MOVED);
    centre->addObserver(this, scope, handler, NSUI::CMD_WINDOW_VISITED);
    centre->addObserver(this, scope, handler, NSUI::CMD_CAMERA_CHANGED);
    centre->addObserver(this, this, handler, NSUI::CMD_ROI_LABEL_MOVED);
    if (asksStatistics()) {
        centre->addObserver(this, scope, handler, NSUI::CMD_ROI_MEASURE_TEXT);
    }
}

void isActorROIBase::setROIData(ROIData* data)
{
    // The kind check is what lets a subclass cast _data to its own measurement class without
    // testing it again.
    if (data == _data || (data != nullptr && data->getKind() != dataKind())) {
        return;
    }
    // The new data is retained before the old is released, so an object kept alive only through
    // the old one survives the swap.
    CC_SAFE_RETAIN(data);
    CC_SAFE_RELEASE(_data);
    _data = data;
    setDirty(true);
    syncPointCount();
}

void isActorROIBase::syncPointCount()
{
    _pointCount = _data != nullptr ? _data->getPointCount() : 0;
}

void isActorROIBase::moveActiveHandle(const cocos2d::Vec3& point)
{
    if (_data != nullptr && _selectedHandle >= 0) {
        _data->setPoint(_selectedHandle, point);
        // Setting a point may change how many there are, so the mirrored count is read again.
        syncPointCount();
    }
    setDirty(true);
}

bool isActorROIBase::isValid() const
{
    return _data != nullptr && _data->isValid();
}

void isActorROIBase::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::CMD_WINDOW_VISITED:
        redraw();
        break;
    case NSUI::CMD_CAMERA_CHANGED:
        // Labels and serials stand in window units: a zoom, pan or new pane
        // size leaves them where the old projection put them.
        _viewMoved = true;
        break;
    case NSUI::CMD_ROI_LABEL_MOVED:
        if (data != nullptr && _data != nullptr && data->getObject() == _data) {
            setDirty(true);
        }
        // Compared, never dereferenced: the centre does not keep the sender.
        if (sender != nullptr && sender == static_cast<cocos2d::Ref*>(_label)) {
            // Both flags are set on purpose: dirty forces the redraw, and the moved flag tells
            // redraw that no new statistics are needed.
            setDirty(true);
            _labelMoved = true;
        }
        break;
    case NSUI::CMD_ROI_MEASURE_TEXT:
        // Requests carry a measurement; an answer for an older state or
        // another actor has another key or serial.
        if (data == nullptr || data->getObject() != nullptr || _data == nullptr ||
            static_cast<uint32_t>(data->getIndexValue()) != _data->getGroupKey() ||
            data->getIntValue() != _serial) {
            break;
        }
        // The actor is not marked dirty here. Doing so would make the next redraw request
        // statistics again, and each answer would cause another request.
        _data->setText(data->getStringValue());
        setLabelText(data->getStringValue());
        break;
    default:
        break;
    }
}

void isActorROIBase::redraw()
{
    // On this early return the flags stay set, so a change made before there is a window or
    // measurement is drawn at a later visit.
    if (!(_dirty || _labelMoved || _viewMoved) || getWindow() == nullptr || _data == nullptr) {
        return;
    }
    // Only a changed measurement needs new statistics; a moved view or label
    // only places the texts again.
    const bool measurementChanged = _dirty && !_labelMoved;
    // The flags are cleared only after drawing, since placeLabel reads _viewMoved during drawShape
    // to decide how a dragged label is placed.
    drawShape();
    if (measurementChanged && wantsStatistics()) {
        requestStatistics();
    }
    _dirty = false;
    _labelMoved = false;
    _viewMoved = false;
}

void isActorROIBase::requestStatistics()
{
    isRenderWindow* scope = getWindow();
    // A clone is sent because the request waits in the queue while the user may go on moving
    // handles.
    ROIData* shown = _data->clone();
    if (scope == nullptr || shown == nullptr) {
        return;
    }
    auto* request = new NSUI::NSNotificationData();
    request->setObject(shown);
    // The key travels as a signed value and is cast back when the answer is compared. For example
    // 3000000000 is sent as -1294967296 and becomes 3000000000 again, so no key is lost.
    request->setIndexValue(static_cast<int32_t>(_data->getGroupKey()));
    request->setIntValue(_serial);
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // The pending request is cancelled before the new one is posted, so quick edits leave just the
    // latest state in the queue.
    centre->cancelPending(this, NSUI::CMD_ROI_MEASURE_TEXT, scope);
    centre->postNotification(this, NSUI::CMD_ROI_MEASURE_TEXT, request, scope, NSUI::kFrameQueue);
    request->release();
}

isNodeText* isActorROIBase::makeText(const cocos2d::Vec2& anchor)
{
    isNodeText* text = isNodeText::create();
    if (text == nullptr) {
        return nullptr;
    }
    text->setFontSize(_fontSize);
    text->setTextColor(cocos2d::Color4B::WHITE);
    text->setAnchorPoint(anchor);
    text->setTouchEnabled(true);
    text->setLocalZOrder(kLabelZOrder);
    if (_noTouchScale) {
        text->setTouchScaled(1.0f);
    }
    addNode(text);
    return text;
}

void isActorROIBase::setLabelText(const std::string& text)
{
    if (_label == nullptr) {
        _label = makeText(cocos2d::Vec2::ZERO);
        if (_label == nullptr) {
            return;
        }
    }
    // The number is added only once the label has been dragged: serial 3 with "45.0deg" reads "3.
    // 45.0deg". Empty text stays empty rather than showing a lone number.
    if (!text.empty() && _serial > 0 && _label->isMoved()) {
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "%i. ", _serial);
        _label->setString(prefix + text);
    } else {
        _label->setString(text);
    }
    // A longer text may now reach past the window's edge.
    placeLabel();
}

float isActorROIBase::labelGap()
{
    // Truncated to whole units: at 160 DPI, 160 * 2 / 25.4 is 12.6, which gives 12.
    return std::trunc(static_cast<float>(cocos2d::Device::getDPI()) * kLabelGapMm / kMmPerInch);
}

void isActorROIBase::positionLabel(float x, float y)
{
    // The wanted place is stored unclamped, so a later text change can clamp it afresh with the
    // new label size.
    _labelWanted = cocos2d::Vec2(x, y + labelGap());
    _labelPlaced = true;
    placeLabel();
}

void isActorROIBase::placeLabel()
{
    if (_label == nullptr || !_labelPlaced) {
        return;
    }
    if (_label->isMoved()) {
        // A dragged label follows its shape at the offset the user gave it;
        // any other redraw after a drag takes the new offset.
        if (_viewMoved && _dragOffsetKnown) {
            _label->setPosition(_labelWanted + _dragOffset);
        } else {
            _dragOffset = _label->getPosition() - _labelWanted;
            _dragOffsetKnown = true;
        }
        return;
    }
    cocos2d::Vec2 at = _labelWanted;
    if (const isRenderWindow* window = getWindow()) {
        // Anchor bottom-left: the right and top edges are the ones that run out.
        const cocos2d::Size room = window->getContentSize();
        const cocos2d::Size size = _label->getContentSize();
        // In a window 500 wide, a label 120 wide wanted at 450 moves to 380. The outer max wins
        // when the label is wider than the window: it then starts at 0, keeping the beginning of
        // the text visible.
        at.x = std::max(0.0f, std::min(at.x, room.width - size.width));
        at.y = std::max(0.0f, std::min(at.y, room.height - size.height));
    }
    _label->setPosition(at);
}

void isActorROIBase::positionSerial(float x, float y)
{
    if (_label == nullptr || !_label->isMoved()) {
        return;
    }
    if (_serialNode == nullptr) {
        // Anchored at its right middle, so the number grows leftwards, away from the shape.
        _serialNode = makeText(cocos2d::Vec2(1.0f, 0.5f));
        if (_serialNode == nullptr) {
            return;
        }
    }
    _serialNode->setPosition(cocos2d::Vec2(x - labelGap(), y));
    if (_serial >= 0) {
        char text[32];
        std::snprintf(text, sizeof(text), "%i ", _serial);
        _serialNode->setString(text);
        _serialNode->setVisible(true);
    } else {
        _serialNode->setVisible(false);
    }
}

float isActorROIBase::getScreenUnit() const
{
    return screenUnitOf(getWindow());
}

// Measures the world distance between two window points one unit apart at the same depth; if they
// unproject 0.25 mm apart, the result is 0.25. Perspective has no single scale for all depths,
// hence the fixed 1. Without a window or camera the result is 0, so callers must not divide by it
// unchecked.
float isActorROIBase::screenUnitOf(const isRenderWindow* window)
{
    if (window == nullptr || window->getSceneCamera() == nullptr) {
        return 0.0f;
    }
    const isCamera* camera = window->getSceneCamera();
    if (camera->isPerspective()) {
        return 1.0f;
    }
    cocos2d::Vec3 a;
    cocos2d::Vec3 b;
    camera->unproject(cocos2d::Vec3(0.0f, 0.0f, 1.0f), a);
    camera->unproject(cocos2d::Vec3(1.0f, 0.0f, 1.0f), b);
    return a.distance(b);
}

cocos2d::Vec2 isActorROIBase::toWindow(const cocos2d::Vec3& world) const
{
    // Stays (0,0) when there is no window.
    cocos2d::Vec2 point;
    if (isRenderWindow* window = getWindow()) {
        window->worldToWindow(world, point);
    }
    return point;
}

void isActorROIBase::drawHandles(isDrawNode* node)
{
    // A selected handle of -1, or one past the last point, hides all the handles, not just the
    // active one.
    if (_data == nullptr || _selectedHandle < 0 || _selectedHandle >= _data->getPointCount()) {
        return;
    }
    for (int32_t i = 0; i < _data->getPointCount(); ++i) {
        node->drawPoint(_data->getPoint(i), _handleSize,
                        i == _selectedHandle ? cocos2d::Color4F::RED : cocos2d::Color4F::YELLOW);
    }
}

isDrawNode* isActorROIBase::makeDrawNode()
{
    isDrawNode* node = isDrawNode::create();
    if (node != nullptr) {
        node->setLineWidth(isDrawNode::kDefaultLineWidth);
        // The scene node is registered with the actor, whose base cleanup releases it; a subclass
        // that stores the returned pointer must clear it after cleanup.
        addSceneNode(node);
    }
    return node;
}

} // namespace isImageSDK
