/*
 * Turns the gestures on an image pane into notifications, camera moves or measurement edits,
 * chosen by the current mode. Pan, zoom and window/level steps go out while the finger moves, and
 * finishGesture then posts what they came to and puts the running state back at rest. The
 * track-ball is the exception: it moves the window's camera directly. In the measurement modes a
 * touch down picks or makes a shape, moves drag its active handle, and the touch up places a
 * point, removes an invalid shape or lets a tapped one go. The shape in work is held in
 * _currentROI with its own reference.
 */
#include "isInteractorImage.h"

#include "isGeometry.h"
#include "isRenderWindow.h"
#include "isRenderWindowActors.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "base/Touch.h"

#include <cmath>
#include <cstdio>

namespace isImageSDK {

using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr float kHalfPi = 1.57079632679f;
// Totals this close to rest count as no gesture: a pan that sums to (0.0005, 0.0005) posts no
// CMD_PAN_TO.
constexpr float kTotalTolerance = 0.001f;

std::string formatted(const char* pattern, float value)
{
    // The longest finite result fits: a sign, 39 digits, the point, four decimals and the
    // terminator make 46 characters.
    char text[48];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

bool isMeasurementMode(int32_t mode)
{
    // Relies on the tools' values being contiguous, with kLine lowest and kPolygon highest; a mode
    // numbered between them would be treated as a measurement tool.
    return mode >= isInteractorImage::kLine && mode <= isInteractorImage::kPolygon;
}

} // namespace

isInteractorImage* isInteractorImage::create()
{
    return createOwned(new isInteractorImage());
}

isInteractorImage::~isInteractorImage()
{
    setCurrentROI(nullptr);
    // The observers capture a bare this, so they must be gone before the object is. The centre is
    // only looked up, so that teardown does not create it again.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

bool isInteractorImage::init()
{
    if (!isInteractorBase::init()) {
        return false;
    }
    _kind = 1;
    _mode = kPan;
    _zoomTotal = 1.0f;
    _postedPan = Vec2::ZERO;
    _wlChanged = false;
    return true;
}

void isInteractorImage::cleanup()
{
    isInteractorBase::cleanup();
    // Only the reference is given up: unlike dropCurrentROI this neither deselects the shape nor
    // asks for a redraw.
    setCurrentROI(nullptr);
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

void isInteractorImage::setRenderWindow(isRenderWindow* window)
{
    isInteractorBase::setRenderWindow(window);
    if (window == nullptr) {
        return;
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Removes the observers of an earlier window first; otherwise its slice changes would still
    // drop the measurement, and setting the same window twice would register them twice.
    centre->removeAllObservers(this);
    const NSUI::NSNotificationCallback letGo = [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) {
        dropCurrentROI();
    };
    centre->addObserver(this, window, letGo, NSUI::CMD_SLICE_ORIENT_CHANGED);
    centre->addObserver(this, window, letGo, NSUI::CMD_SLICE_INDEX_CHANGED);
}

void isInteractorImage::setCurrentROI(isMeasurementActor* measurement)
{
    // The new one is retained before the old one is released, so passing the shape that is already
    // current cannot destroy it in between.
    if (measurement != nullptr) {
        measurement->retain();
    }
    if (_currentROI != nullptr) {
        _currentROI->release();
    }
    _currentROI = measurement;
}

void isInteractorImage::dropCurrentROI()
{
    // Deselecting comes before the release, which may give up the last reference.
    if (_currentROI != nullptr) {
        _currentROI->deselect();
    }
    setCurrentROI(nullptr);
}

isMeasurementActor* isInteractorImage::releaseCurrentROI()
{
    isMeasurementActor* current = _currentROI;
    if (current == nullptr) {
        return nullptr;
    }
    // This extra reference carries the shape through dropCurrentROI, which gives up the
    // interactor's own. It then passes to the autorelease pool, so a caller that keeps the shape
    // must retain it.
    current->retain();
    dropCurrentROI();
    current->autorelease();
    return current;
}

void isInteractorImage::setInteractionMode(int32_t mode)
{
    if (mode == _mode) {
        // Choosing the active tool again closes a valid polygon, which stays current.
        if (_currentROI != nullptr && _currentROI->getKind() == isMeasurementActor::kPolygon &&
            _currentROI->isValid()) {
            _currentROI->setClosed(true);
            _currentROI->setDirty(true);
        }
        return;
    }
    // Stored before the early return, so a tool can be chosen while there is no window or
    // measurement.
    _mode = mode;
    if (_renderWindow == nullptr || _currentROI == nullptr) {
        return;
    }
    const bool valid = _currentROI->isValid();
    // Only a polygon can be closed early: a valid but half-drawn angle falls to the next branch
    // and is removed, while a valid and complete shape matches neither branch.
    if (valid && !_currentROI->isComplete() && _currentROI->getKind() == isMeasurementActor::kPolygon) {
        _currentROI->setClosed(true);
        _currentROI->setDirty(true);
    } else if (!(valid && _currentROI->isComplete())) {
        if (isRenderWindowROILayer* layer = _renderWindow->getROIActor()) {
            layer->removeROI(_currentROI);
        }
    }
    // Must come last: the reference held here keeps the shape alive while the layer removes it.
    dropCurrentROI();
}

// Answers false without a window too, so callers need no check of their own; the point may be read
// only after true.
bool isInteractorImage::worldPoint(cocos2d::Touch* touch, Vec3& point) const
{
    return _renderWindow != nullptr && _renderWindow->windowToFocalPlane(touch->getLocation(), point);
}

void isInteractorImage::post(unsigned int id, NSUI::NSNotificationData* data, bool batch)
{
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, id, data, _renderWindow, batch);
}

void isInteractorImage::postCursor(const Vec3& point, bool withValue)
{
    std::string json;
    NSUI::UIJson::setString(json, "x", formatted("%.2f", point.x));
    NSUI::UIJson::setString(json, "y", formatted("%.2f", point.y));
    NSUI::UIJson::setString(json, "z", formatted("%.2f", point.z));
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Withdraws the waiting post before the new one is queued; the other way round the newest
    // point could be withdrawn as well.
    centre->cancelPendingInFrame(this, NSUI::CMD_CURSOR_POSITION, _renderWindow);
    centre->postStringNotification(this, NSUI::CMD_CURSOR_POSITION, json, _renderWindow, NSUI::kBatchQueue);
    if (withValue) {
        centre->cancelPendingInFrame(this, NSUI::CMD_CURSOR_VALUE, _renderWindow);
        centre->postStringNotification(this, NSUI::CMD_CURSOR_VALUE, json, _renderWindow, NSUI::kBatchQueue);
    }
}

void isInteractorImage::postPan(const Vec2& delta)
{
    // The total takes the same signs as the posted step, so CMD_PAN_TO matches the sum of the
    // CMD_PAN_BY posts: drags of (3, 2) and (1, -4) leave (-4, -2).
    _postedPan += Vec2(-delta.x, delta.y);
    std::string json;
    NSUI::UIJson::setString(json, "x", formatted("%.4f", -delta.x));
    NSUI::UIJson::setString(json, "y", formatted("%.4f", delta.y));
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(this, NSUI::CMD_PAN_BY, json, _renderWindow,
                                                                      NSUI::kBatchQueue);
}

bool isInteractorImage::zoomAllowed(float factor) const
{
    // NaN would pass both ratio comparisons below and then spoil _zoomTotal for the rest of the
    // gesture.
    if (!std::isfinite(factor) || factor <= 0.0f || _renderWindow == nullptr) {
        return false;
    }
    const float ratio = _renderWindow->getZoomRatio();
    // Only the direction that leads further out is refused, so the user can always come back. The
    // ratio is tested before the factor is applied: a 1.05 step at 9.9 still passes, though it
    // leads to about 10.4.
    return !((ratio < isRenderWindow::kZoomRatioMin && factor < 1.0f) ||
             (ratio > isRenderWindow::kZoomRatioMax && factor > 1.0f));
}

void isInteractorImage::singleTouchBegan(cocos2d::Touch* touch)
{
    // Both flags describe this touch alone and are reset before any return, since singleTouchEnded
    // uses them to decide what a tap does.
    _pickedExisting = false;
    _madeByTouch = false;
    if (_renderWindow == nullptr) {
        return;
    }
    Vec3 point;
    if ((_mode == kSelect || _mode == kLocate) && worldPoint(touch, point)) {
        postCursor(point, true);
    } else if (isMeasurementMode(_mode)) {
        measurementBegan(touch);
    }
}

void isInteractorImage::measurementBegan(cocos2d::Touch* touch)
{
    isRenderWindowROILayer* layer = _renderWindow->getROIActor();
    if (layer == nullptr) {
        return;
    }
    // A shape still being drawn takes this touch as its next point, so neither picking nor
    // creation may run; the position arrives with the move and the touch up.
    if (_currentROI != nullptr && !_currentROI->isComplete()) {
        return;
    }
    Vec3 origin;
    Vec3 direction;
    _renderWindow->getPickRay(touch->getLocation(), origin, direction);
    if (isMeasurementActor* hit = layer->pickROI(origin, direction)) {
        _pickedExisting = true;
        // Picking the current shape again skips the drop, which would clear the selected handle
        // that the following moves act on.
        if (hit != _currentROI) {
            dropCurrentROI();
            setCurrentROI(hit);
        }
        return;
    }
    // Runs before the world point is known, so a touch beside every shape lets the current one go
    // even if no new one can be made.
    dropCurrentROI();
    Vec3 point;
    if (!worldPoint(touch, point)) {
        return;
    }
    isMeasurementActor* made = nullptr;
    switch (_mode) {
    case kPoint: made = layer->addPointROI(point); break;
    case kAngle: made = layer->addAngleROI(point); break;
    case kPolygon: made = layer->addPolygonROI(point, point); break;
    case kLine: made = layer->addLineOrCircleROI(isMeasurementActor::kLine, point); break;
    case kCircle: made = layer->addLineOrCircleROI(isMeasurementActor::kCircle, point); break;
    default: break;
    }
    setCurrentROI(made);
    _madeByTouch = made != nullptr;
}

void isInteractorImage::singleTouchMoved(cocos2d::Touch* touch)
{
    isInteractorBase::singleTouchMoved(touch);
    Vec3 point;
    if ((_mode == kSelect || _mode == kLocate) && worldPoint(touch, point)) {
        postCursor(point, _mode == kSelect);
    } else if (isMeasurementMode(_mode) && _currentROI != nullptr && worldPoint(touch, point)) {
        _currentROI->moveActiveHandle(point);
    }
}

void isInteractorImage::singleDrag(const Vec2& delta)
{
    switch (_mode) {
    case kPan:
        postPan(delta);
        break;
    case kZoom: {
        // Sideways and exactly diagonal steps are ignored, so (3, 3) does nothing. Past this test
        // delta.y cannot be zero, and only its sign matters: (1, 2) and (1, 40) both zoom by one
        // step.
        if (std::fabs(delta.y) <= std::fabs(delta.x)) {
            break;
        }
        const float factor = delta.y > 0.0f ? isRenderWindow::kZoomStepIn : isRenderWindow::kZoomStepOut;
        if (!zoomAllowed(factor)) {
            break;
        }
        // Steps multiply: three steps of 1.05 leave 1.157625 for CMD_ZOOM_TO.
        _zoomTotal *= factor;
        NSUI::NSNotificationCenter::getInstance()->postFloatNotification(this, NSUI::CMD_ZOOM_BY, factor,
                                                                         _renderWindow, NSUI::kBatchQueue);
        break;
    }
    case kWindowLevel: {
        _wlChanged = true;
        std::string json;
        NSUI::UIJson::setString(json, "ww", formatted("%.2f", delta.x));
        NSUI::UIJson::setString(json, "wl", formatted("%.2f", delta.y));
        NSUI::NSNotificationCenter::getInstance()->postStringNotification(this, NSUI::CMD_WL_BY_DRAG, json,
                                                                          _renderWindow, NSUI::kBatchQueue);
        break;
    }
    case kTrackBall: {
        if (_renderWindow == nullptr) {
            break;
        }
        float state[isRenderWindowBase::kCameraStateFloats];
        _renderWindow->getCameraState(state);
        const isCameraState camera = isCameraState::fromFloats(state);
        const Vec3& target = camera.target;
        const Vec3& up = camera.up;
        const Vec3& view = camera.viewDirection;
        const Vec3& right = camera.right;
        const float distance = camera.targetDistance;
        cocos2d::Mat4 frame;
        // Column by column the frame holds the camera's right, up and backward axes; backward is
        // the negated view direction.
        const float columns[16] = {right.x, right.y, right.z, 0.0f, up.x,    up.y,    up.z,    0.0f,
                                   -view.x, -view.y, -view.z, 0.0f, 0.0f,    0.0f,    0.0f,    1.0f};
        frame.set(columns);
        // Travel is scaled to an angle: 61 units give 61 * 1.5708 / 122, about 0.785 radians or 45
        // degrees. Horizontal travel turns about Y, vertical travel about X.
        rotateMatrixY(frame, -delta.x * kHalfPi / kTrackBallUnitsPerQuarterTurn);
        rotateMatrixX(frame, delta.y * kHalfPi / kTrackBallUnitsPerQuarterTurn);
        // Elements 8 to 10 are the turned backward axis and 4 to 6 the turned up axis. Going from
        // the target along backward by the old distance keeps the orbit's centre and radius.
        const Vec3 back(frame.m[8], frame.m[9], frame.m[10]);
        const Vec3 newUp(frame.m[4], frame.m[5], frame.m[6]);
        _renderWindow->setCameraPosition(target + back * distance);
        _renderWindow->setCameraLookAt(target, newUp);
        break;
    }
    default:
        break;
    }
}

void isInteractorImage::twoFingerPan(const Vec2& delta)
{
    // The total grows in every mode, but finishGesture posts it only in kPan and otherwise
    // discards it.
    postPan(delta);
}

void isInteractorImage::pinch(float factor)
{
    if (!zoomAllowed(factor)) {
        return;
    }
    _zoomTotal *= factor;
    NSUI::NSNotificationCenter::getInstance()->postFloatNotification(this, NSUI::CMD_ZOOM_PINCH, factor,
                                                                     _renderWindow, NSUI::kBatchQueue);
}

void isInteractorImage::flick(const Vec2& windowPoint, const Vec2& movement)
{
    // Vertical and diagonal flicks are ignored. What passes has a non-zero x, so the comparison
    // below never has to decide a tie.
    if (std::fabs(movement.x) <= std::fabs(movement.y)) {
        return;
    }
    post(movement.x >= 0.0f ? NSUI::CMD_SLICE_NEXT : NSUI::CMD_SLICE_PRIOR, nullptr, NSUI::kBatchQueue);
}

void isInteractorImage::singleTouchEnded(cocos2d::Touch* touch)
{
    isInteractorBase::singleTouchEnded(touch);
    if (isSingleMode() && (_mode == kSelect || _mode == kLocate)) {
        finishGesture();
        return;
    }
    if ((_mode == kAngle || _mode == kPolygon) && _currentROI != nullptr && !_currentROI->isComplete()) {
        Vec3 point;
        // Moves the point to where the finger lifted, so that a touch without any move still
        // places it there.
        if (worldPoint(touch, point)) {
            _currentROI->moveActiveHandle(point);
        }
        if (_mode == kPolygon) {
            _currentROI->commitPoint();
        } else {
            _currentROI->advanceHandle();
        }
        // Returns before the validity check below, which would remove a shape that still has too
        // few points.
        finishGesture();
        return;
    }
    if (isMeasurementMode(_mode) && _currentROI != nullptr && !_currentROI->isValid()) {
        if (isRenderWindowROILayer* layer = _renderWindow != nullptr ? _renderWindow->getROIActor() : nullptr) {
            layer->removeROI(_currentROI);
        }
        // The removed shape needs no deselection, so only the reference goes, after the layer has
        // finished with it.
        setCurrentROI(nullptr);
    }
    // A shape made by a mere tap is let go, so the next touch starts afresh; one made by dragging,
    // or picked, stays current.
    if (_tapCandidate && _currentROI != nullptr && !_pickedExisting && _madeByTouch) {
        dropCurrentROI();
    }
    finishGesture();
}

void isInteractorImage::doubleTap(const Vec2& windowPoint)
{
    if (_currentROI == nullptr || _currentROI->getKind() != isMeasurementActor::kPolygon || !_currentROI->isValid()) {
        return;
    }
    // On false the polygon is unchanged and stays current, so drawing goes on.
    if (_currentROI->finishPolygon()) {
        _currentROI->setClosed(true);
        _currentROI->setDirty(true);
        dropCurrentROI();
    }
}

void isInteractorImage::singleTouchCancelled(cocos2d::Touch* touch)
{
    // The steps already posted stand, so the totals are still sent. The measurement is neither
    // committed nor removed.
    finishGesture();
}

void isInteractorImage::twoTouchEnded(const std::vector<cocos2d::Touch*>& touches)
{
    isInteractorBase::twoTouchEnded(touches);
    finishGesture();
}

void isInteractorImage::twoTouchCancelled(const std::vector<cocos2d::Touch*>& touches)
{
    isInteractorBase::twoTouchEnded(touches);
    finishGesture();
}

// In the pan, zoom and window/level modes a second call posts nothing, because the first put the
// state back at rest; select and locate post on each call.
void isInteractorImage::finishGesture()
{
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    if (_mode == kPan && (std::fabs(_postedPan.x) > kTotalTolerance || std::fabs(_postedPan.y) > kTotalTolerance)) {
        std::string json;
        NSUI::UIJson::setString(json, "x", formatted("%.4f", _postedPan.x));
        NSUI::UIJson::setString(json, "y", formatted("%.4f", _postedPan.y));
        centre->postStringNotification(this, NSUI::CMD_PAN_TO, json, _renderWindow, NSUI::kFrameQueue);
    } else if (_mode == kZoom && std::fabs(_zoomTotal - 1.0f) > kTotalTolerance) {
        // One step in and one out do not cancel: 1.05 * 0.95 = 0.9975 is outside the tolerance, so
        // the total is still posted.
        centre->postFloatNotification(this, NSUI::CMD_ZOOM_TO, _zoomTotal, _renderWindow, NSUI::kFrameQueue);
    } else if (_mode == kWindowLevel && _wlChanged) {
        // In the drag steps' queue: the pane hears the end after the last step.
        post(NSUI::CMD_WL_SYNC, nullptr, NSUI::kBatchQueue);
    } else if (_mode == kSelect || _mode == kLocate) {
        post(NSUI::CMD_ROI_CHANGED, nullptr, NSUI::kFrameQueue);
    }
    _zoomTotal = 1.0f;
    _postedPan = Vec2::ZERO;
    _wlChanged = false;
}

} // namespace isImageSDK
