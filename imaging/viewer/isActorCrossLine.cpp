/*
 * Draws a pane's two reference lines, its border frame and its corner square. A new plane matrix
 * or a camera change only sets the dirty flag and asks for a frame; the window-visited
 * notification then does the drawing, so several changes between two visits cost one rebuild.
 * Frame and square go by a comparison of window sizes instead and ignore the flag. Nodes are made
 * on first use and handed to the base class, which holds them, so the pointers kept here are
 * borrowed. Each rebuild of the lines starts the timer that hides them.
 */
#include "isActorCrossLine.h"

#include "isCamera.h"
#include "isNodeLine.h"
#include "isRenderWindow.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "2d/DrawNode.h"
#include "base/Director.h"
#include "base/Scheduler.h"

#include <algorithm>
#include <cstdlib>

namespace isImageSDK {

namespace {

// The twelve keys of a plane in a 9087, in matrix order: columns x axis,
// y axis, normal, then the cursor point in the fourth column.
struct PlaneKey
{
    const char* key;
    // A value lands in element column * 4 + row: "ny3" (1, 2) in element 6, "x" (3, 0) in element
    // 12.
    int column;
    int row;
};

constexpr PlaneKey kPlaneKeys[] = {
    {"nx1", 0, 0}, {"nx2", 0, 1}, {"nx3", 0, 2}, {"ny1", 1, 0}, {"ny2", 1, 1}, {"ny3", 1, 2},
    {"nz1", 2, 0}, {"nz2", 2, 1}, {"nz3", 2, 2}, {"x", 3, 0},   {"y", 3, 1},   {"z", 3, 2},
};

// Keeps the colour table from being read out of range, whatever index a caller of the static
// colour methods passes.
int validIndex(int index)
{
    return index >= 0 && index < isActorCrossLine::kColorCount ? index : 0;
}

cocos2d::Vec3 column(const cocos2d::Mat4& matrix, int c)
{
    return cocos2d::Vec3(matrix.m[c * 4], matrix.m[c * 4 + 1], matrix.m[c * 4 + 2]);
}

} // namespace

isActorCrossLine* isActorCrossLine::create()
{
    auto* actor = new isActorCrossLine();
    if (!actor->init()) {
        delete actor;
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

isActorCrossLine::~isActorCrossLine()
{
    isActorCrossLine::cleanup();
}

bool isActorCrossLine::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    _dirty = false;
    _frameShown = false;
    _cornerMarkDrawn = false;
    _linesShown = false;
    _colorIndex = 0;
    _planeMatrix = cocos2d::Mat4::IDENTITY;
    return true;
}

void isActorCrossLine::cleanup()
{
    isActorObject::cleanup();
    // The timer and the observers both hold a bare pointer to this object, so neither may outlive
    // it.
    stopHideTimer();
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    // The base released the nodes with its lists.
    _lineNode = nullptr;
    _frameNode = nullptr;
    _cornerMarkNode = nullptr;
}

void isActorCrossLine::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstance();
    // Attaching again would otherwise leave two observers for one id and handle each notification
    // twice. With a null window the actor is left with none.
    centre->removeAllObservers(this);
    if (getWindow() == nullptr) {
        return;
    }
    for (unsigned int id : {NSUI::CMD_CROSSLINE_MATRIX, NSUI::CMD_WINDOW_VISITED, NSUI::CMD_CAMERA_CHANGED}) {
        centre->addObserver(
            this, getWindow(),
            [this](cocos2d::Ref* sender, unsigned int heardId, NSUI::NSNotificationData* data) {
                onNotification(sender, heardId, data);
            },
            id);
    }
}

cocos2d::Color4F isActorCrossLine::ownColor(int index)
{
    static const cocos2d::Color4F colors[kColorCount] = {cocos2d::Color4F::MAGENTA, cocos2d::Color4F::ORANGE,
                                                         cocos2d::Color4F::BLUE};
    return colors[validIndex(index)];
}

cocos2d::Color4F isActorCrossLine::xAxisColor(int index)
{
    // A pane never draws a line in its own colour: index 2 is itself blue, so its x-axis line
    // takes orange.
    return validIndex(index) == 2 ? ownColor(1) : ownColor(2);
}

cocos2d::Color4F isActorCrossLine::yAxisColor(int index)
{
    return validIndex(index) == 0 ? ownColor(1) : ownColor(0);
}

void isActorCrossLine::setLinesVisible(bool visible)
{
    if (_lineNode == nullptr) {
        _lineNode = isNodeLine::create();
        _lineNode->setLineWidth(kLineWidth);
        // Made before the image when the pane showed its lines before its
        // data: drawn in the order made, the image would cover them.
        _lineNode->setLocalZOrder(kLineZOrder);
        // A first call with false still makes the node, hidden.
        _lineNode->setVisible(_linesShown);
        addSceneNode(_lineNode);
    }
    // The timer hides the node without touching _linesShown, so passing true again after that
    // changes nothing here; redraw brings the lines back.
    if (visible != _linesShown) {
        _linesShown = visible;
        _lineNode->setVisible(visible);
    }
}

void isActorCrossLine::setFrameVisible(bool visible)
{
    if (_frameNode == nullptr) {
        _frameNode = cocos2d::DrawNode::create();
        _frameNode->setLineWidth(kFrameWidth);
        _frameNode->setVisible(_frameShown);
        addNode(_frameNode);
    }
    if (visible == _frameShown) {
        return;
    }
    _frameShown = visible;
    _frameNode->setVisible(visible);
    drawFrame();
}

// Needs the frame node; each caller makes it or checks for it first. Without a window the old
// rectangle is cleared and none is drawn.
void isActorCrossLine::drawFrame()
{
    _frameNode->clear();
    if (getWindow() == nullptr) {
        return;
    }
    const cocos2d::Size& size = getWindow()->getContentSize();
    // Remembered so that followWindowSize can tell when the rectangle no longer fits.
    _frameSize = size;
    _frameNode->drawRect(cocos2d::Vec2(kFrameInset, kFrameInset),
                         cocos2d::Vec2(size.width - kFrameInset, size.height - kFrameInset), ownColor(_colorIndex));
}

void isActorCrossLine::setColorIndex(int index)
{
    // The same index again is ignored too, which spares a redraw of the frame.
    if (index < 0 || index >= kColorCount || index == _colorIndex) {
        return;
    }
    _colorIndex = index;
    if (_frameShown && _frameNode != nullptr) {
        drawFrame();
    }
}

void isActorCrossLine::showCornerMark()
{
    if (_cornerMarkNode == nullptr) {
        _cornerMarkNode = cocos2d::DrawNode::create();
        _cornerMarkNode->setVisible(false);
        addNode(_cornerMarkNode);
    }
    // Without a window the drawn flag stays false, so a later call can still draw the mark.
    if (_cornerMarkDrawn || getWindow() == nullptr) {
        return;
    }
    _cornerMarkDrawn = true;
    _cornerMarkNode->setVisible(true);
    _cornerMarkColor = ownColor(_colorIndex);
    drawCornerMark();
}

void isActorCrossLine::drawCornerMark()
{
    const cocos2d::Size& size = getWindow()->getContentSize();
    _cornerMarkSize = size;
    // In a 512 x 512 window the square runs from (487, 487) to (507, 507).
    const cocos2d::Vec2 far(size.width - kCornerMarkInset, size.height - kCornerMarkInset);
    const cocos2d::Vec2 near(far.x - kCornerMarkSize, far.y - kCornerMarkSize);
    _cornerMarkNode->clear();
    _cornerMarkNode->drawSolidRect(near, far, _cornerMarkColor);
}

void isActorCrossLine::followWindowSize()
{
    if (getWindow() == nullptr) {
        return;
    }
    // A pane resized (maximised, restored, re-tiled) keeps its frame on its
    // border and its mark in its corner; the mark keeps its first colour.
    const cocos2d::Size& size = getWindow()->getContentSize();
    // This runs on every visit of the window, so a rectangle is redrawn only when the size differs
    // from the one it was drawn for.
    if (_frameShown && _frameNode != nullptr && !size.equals(_frameSize)) {
        drawFrame();
    }
    if (_cornerMarkDrawn && _cornerMarkNode != nullptr && !size.equals(_cornerMarkSize)) {
        drawCornerMark();
    }
}

void isActorCrossLine::onNotification(cocos2d::Ref* /*sender*/, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::CMD_CROSSLINE_MATRIX: {
        const std::string json = data != nullptr ? data->getStringValue() : std::string();
        // The twelve keys fill the upper three rows; the bottom row (0, 0, 0, 1) comes from the
        // identity.
        cocos2d::Mat4 matrix = cocos2d::Mat4::IDENTITY;
        for (const PlaneKey& key : kPlaneKeys) {
            matrix.m[key.column * 4 + key.row] =
                static_cast<float>(std::atof(NSUI::UIJson::getString(json, key.key).c_str()));
        }
        _planeMatrix = matrix;
        _dirty = true;
        cocos2d::Director::requestRedraw(); // the lines are rebuilt after the next visit
        break;
    }
    // The gap is a length in world units that depends on the zoom, so a moved camera makes the
    // drawn lines wrong even with the same plane.
    case NSUI::CMD_CAMERA_CHANGED:
        _dirty = true;
        cocos2d::Director::requestRedraw();
        break;
    case NSUI::CMD_WINDOW_VISITED:
        // Before redraw and regardless of the dirty flag, since a resize sets no flag.
        followWindowSize();
        redraw();
        break;
    default:
        break;
    }
}

void isActorCrossLine::redraw()
{
    if (!_dirty || getWindow() == nullptr) {
        _dirty = false;
        return;
    }
    _dirty = false;
    if (_lineNode == nullptr || !_linesShown) {
        return;
    }
    _lineNode->clearLines();
    // Undoes an earlier hideLines.
    _lineNode->setVisible(true);

    // The gap: 30 window units measured on the far plane, so it keeps its
    // size on screen at any zoom.
    cocos2d::Vec3 near;
    cocos2d::Vec3 far;
    isCamera* camera = getWindow()->getSceneCamera();
    // Two window points 30 units apart are taken into the world, and their distance there is the
    // gap. If they lie 12 world units apart, d is 12; zoomed in until they lie 1 apart, kMinGap
    // holds d at 2.
    camera->unproject(cocos2d::Vec3(0.0f, 0.0f, 1.0f), near);
    camera->unproject(cocos2d::Vec3(0.0f, kGapWindowUnits, 1.0f), far);
    const float d = std::max(near.distance(far), kMinGap);
    _lastGap = d;

    const cocos2d::Vec3 c = column(_planeMatrix, 3);
    const cocos2d::Vec3 u = column(_planeMatrix, 0);
    const cocos2d::Vec3 v = column(_planeMatrix, 1);
    const cocos2d::Color4F xColor = xAxisColor(_colorIndex);
    const cocos2d::Color4F yColor = yAxisColor(_colorIndex);
    // u and v are expected to have length 1, as the gap and the reach are multiples of them. With
    // c at the origin, u = (1, 0, 0) and d = 12, the two x-axis pieces run from 12 to 10000 and
    // from -12 to -10000.
    _lineNode->addLine(c + u * d, c + u * kLineReach, xColor);
    _lineNode->addLine(c - u * d, c - u * kLineReach, xColor);
    _lineNode->addLine(c + v * d, c + v * kLineReach, yColor);
    _lineNode->addLine(c - v * d, c - v * kLineReach, yColor);

    // The scheduler keeps the first timer of a key scheduled again, which
    // would hide lines redrawn since; start the five seconds over instead.
    stopHideTimer();
    // A repeat of one means two calls: the first after five seconds, the second a second later,
    // which finds the node already hidden.
    cocos2d::Director::getInstance()->getScheduler()->schedule(
        [this](float dt) { hideLines(dt); }, this, kHideIntervalSeconds, kHideRepeat, kHideDelaySeconds, false,
        kHideKey);
}

void isActorCrossLine::hideLines(float /*dt*/)
{
    if (_lineNode != nullptr) {
        _lineNode->setVisible(false);
    }
}

void isActorCrossLine::stopHideTimer()
{
    // Only an existing director is asked, so an actor destroyed at shutdown does not bring a new
    // one into being.
    if (cocos2d::Director* director = cocos2d::Director::getInstanceIfExists()) {
        director->getScheduler()->unschedule(kHideKey, this);
    }
}

} // namespace isImageSDK
