/*
 * Keeps a pane's two cameras in step and derives its background, zoom ratio and pick rays from
 * them. init builds the cameras and the background, onEnter gives the cameras their flags, and a
 * new size or position rebuilds the projection both share. Panning, centring, rotation and
 * perspective zoom go through setCameraPosition, which also refreshes the edge letters and the
 * background; orthographic zoom writes the zoom value of both cameras directly. Eye, target and
 * distance are read from the scene camera, so a change must reach the overlay camera too or the
 * two layers drift apart. Overlay nodes are attached just for the span of a visit.
 */
#include "isRenderWindowBase.h"

#include "isCamera.h"
#include "isNodeSprite.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace isImageSDK {

using cocos2d::Mat4;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr unsigned short kDefaultFlag = 1;
// The background texture is 22 pixels; 21 leaves it overlapping the edges.
constexpr float kBackgroundTexels = 21.0f;
// The pan reference point of windowToFocalPlane, in screen units.
constexpr float kPanReference = 50.0f;

// Factors and ratios end up as divisors of a distance or zoom value, so zero, negative, infinite
// and NaN values are refused before they can reach a camera.
bool isUsableFactor(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

unsigned short flagOf(const cocos2d::Camera* camera)
{
    return static_cast<unsigned short>(camera->getCameraFlag());
}

} // namespace

bool isRenderWindowBase::init()
{
    _lastVisitFrame = 0;
    _visitAnnounced = false;
    _zoomReference = 1.0f;
    _sceneCamera = isCamera::create();
    _overlayCamera = isCamera::create();
    if (_sceneCamera == nullptr || _overlayCamera == nullptr) {
        return false;
    }
    addChild(_sceneCamera);
    addChild(_overlayCamera);
    _overlayCamera->setUseLookAtView(true);
    _overlayCamera->setZoom(_overlayCamera->getZoom());
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    setClippingEnabled(true);
    setClippingType(ClippingType::SCISSOR);
    _background = isNodeSprite::create();
    if (_background != nullptr) {
        // While the scene camera still has the default flag, addSceneNode only lists the node; its
        // mask then comes from takeFreeFlag in onEnter.
        addSceneNode(_background);
    }
    _contentVisible = true;
    if (_background != nullptr) {
        _background->setTexture(kBlackBackground);
        _background->setAnchorPoint(Vec2::ZERO);
    }
    _whiteBackground = false;
    return true;
}

void isRenderWindowBase::setWhiteBackground(bool white)
{
    if (white == _whiteBackground) {
        return;
    }
    _whiteBackground = white;
    if (_background != nullptr) {
        _background->setTexture(white ? kWhiteBackground : kBlackBackground);
    }
    updateBackground();
}

void isRenderWindowBase::setContentSize(const cocos2d::Size& size)
{
    NSUI::NSLayout::setContentSize(size);
    // A collapsed pane keeps its new size, but the cameras keep their last projection and nothing
    // is posted. The null test covers a call made before init has created the cameras.
    if (size.width <= 1.0f || size.height <= 1.0f || _sceneCamera == nullptr) {
        return;
    }
    const Mat4 toWorld = getNodeToWorldTransform();
    const float x = toWorld.m[12];
    const float y = toWorld.m[13];
    const cocos2d::Size win = cocos2d::Director::getInstance()->getWinSize();
    Mat4 scale;
    Mat4::createScale(size.width / win.width, size.height / win.height, 1.0f, &scale);
    Mat4 translation;
    // In clip space the window spans -1 to 1, so a pane's centre lies at 2x/W - 1 + w/W. Example:
    // a 500 x 400 pane at (500, 0) in a 1000 x 800 window gets scale 0.5 and 0.5, translation 0.5
    // and -0.5, so x runs from 0 to 1 and y from -1 to 0, the lower right quarter.
    Mat4::createTranslation(2.0f * x / win.width - 1.0f + size.width / win.width,
                            2.0f * y / win.height - 1.0f + size.height / win.height, 0.0f, &translation);
    // The scale has to act first: in the other order the offset would be shrunk along with the
    // picture.
    _paneProjection = translation * scale;
    for (isCamera* camera : {_sceneCamera, _overlayCamera}) {
        camera->setProjection(kFieldOfView, size.width, size.height, kNearPlane, kFarPlane, _paneProjection);
    }
    postViewerChanged();
}

void isRenderWindowBase::postViewerChanged()
{
    auto* data = new NSUI::NSNotificationData();
    data->setObject(this);
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_VIEWER_CHANGED, data, nullptr, NSUI::kFrameQueue);
    data->release();
}

void isRenderWindowBase::setPosition(const Vec2& position)
{
    NSUI::NSLayout::setPosition(position);
    const cocos2d::Size size = getContentSize();
    // The projection contains the pane's place on the screen, so a move has to rebuild it even
    // though the size is unchanged. The call is virtual, so a derived window's override runs on
    // moves as well.
    setContentSize(size);
    // For so small a pane setContentSize returns before it posts, so the move is announced here.
    if (size.width < 1.0f || size.height < 1.0f) {
        postViewerChanged();
    }
}

void isRenderWindowBase::setVisible(bool visible)
{
    if (visible == _contentVisible) {
        return;
    }
    _contentVisible = visible;
    updateBackground();
}

void isRenderWindowBase::setParent(cocos2d::Node* parent)
{
    NSUI::NSLayout::setParent(parent);
    if (parent != nullptr) {
        parent->enableCameraVisitThroughtChild();
    }
}

// Gives the camera a flag of its own once, then stamps it on the listed nodes and their children.
// A camera that already has a flag keeps it when the window enters again, and only the masks are
// renewed. Without a scene the default flag stays.
void isRenderWindowBase::takeFreeFlag(isCamera* camera, const std::vector<cocos2d::Node*>& nodes)
{
    cocos2d::Scene* scene = getScene();
    if (flagOf(camera) == kDefaultFlag && scene != nullptr) {
        std::set<unsigned short> used;
        for (const cocos2d::Camera* other : scene->getCameras()) {
            used.insert(flagOf(other));
        }
        // Takes the first gap, not the highest flag plus one: with 1, 2 and 4 in use the result is
        // 3.
        unsigned short flag = 2;
        while (used.count(flag) != 0) {
            ++flag;
        }
        camera->setCameraFlag(static_cast<cocos2d::CameraFlag>(flag));
    }
    for (cocos2d::Node* node : nodes) {
        node->setCameraMask(flagOf(camera), true);
    }
}

void isRenderWindowBase::onEnter()
{
    // The base call comes first because cocos2d cameras join the scene's camera list as they
    // enter, and takeFreeFlag searches that list. The overlay camera's search then also meets the
    // flag just given to the scene camera.
    NSUI::NSLayout::onEnter();
    takeFreeFlag(_sceneCamera, _sceneNodes);
    takeFreeFlag(_overlayCamera, _overlayNodes);
}

void isRenderWindowBase::cleanup()
{
    NSUI::NSLayout::cleanup();
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
}

// The window's own mask need not match its cameras' flags. Without the second test visit would
// return early for both pane cameras, and the nodes carrying their masks would not be reached.
bool isRenderWindowBase::isVisitableByVisitingCamera() const
{
    if (cocos2d::Node::isVisitableByVisitingCamera()) {
        return true;
    }
    const cocos2d::Camera* camera = cocos2d::Camera::getVisitingCamera();
    return camera != nullptr && (camera->getCameraFlag() == _sceneCamera->getCameraFlag() ||
                                 camera->getCameraFlag() == _overlayCamera->getCameraFlag());
}

void isRenderWindowBase::visit(cocos2d::Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible() || !isVisitableByVisitingCamera()) {
        return;
    }
    NSUI::NSLayout::visit(renderer, parentTransform, parentFlags);
    const uint32_t frame = cocos2d::Director::getInstance()->getTotalFrames();
    // visit runs once for each camera that can see the window, so the frame number holds back
    // repeats. The separate bool is needed because _lastVisitFrame starts at 0: a first visit in
    // frame 0 would otherwise pass for one already announced.
    if (_visitAnnounced && frame == _lastVisitFrame) {
        return;
    }
    _visitAnnounced = true;
    _lastVisitFrame = frame;
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_WINDOW_VISITED, nullptr, this, NSUI::kBatchQueue);
}

// cocos2d asserts that an added child has no parent, so onAfterVisit must have detached these
// nodes before the next camera's visit attaches them again.
void isRenderWindowBase::onBeforeVisit()
{
    for (cocos2d::Node* node : _overlayNodes) {
        addChild(node);
    }
}

void isRenderWindowBase::onAfterVisit()
{
    // Without cleanup: a cleaned-up overlay text would drop its observers
    // and content after its first frame.
    const std::vector<cocos2d::Node*> nodes = _overlayNodes;
    // Walks the copy, so a node whose exit code edits _overlayNodes cannot invalidate the loop.
    for (cocos2d::Node* node : nodes) {
        removeChild(node, false);
    }
}

void isRenderWindowBase::addSceneNode(cocos2d::Node* node)
{
    addChild(node);
    if (flagOf(_sceneCamera) != kDefaultFlag) {
        node->setCameraMask(flagOf(_sceneCamera), true);
    }
    _sceneNodes.push_back(node);
}

void isRenderWindowBase::removeSceneNode(cocos2d::Node* node)
{
    // This may destroy the node if the window held the last reference; from here on the pointer is
    // only compared, not followed.
    removeChild(node, true);
    auto found = std::find(_sceneNodes.begin(), _sceneNodes.end(), node);
    if (found != _sceneNodes.end()) {
        _sceneNodes.erase(found);
    }
}

// Only lists the node, since onBeforeVisit attaches it. List a node once: a duplicate entry would
// be added as a child twice in the same visit.
void isRenderWindowBase::addOverlayNode(cocos2d::Node* node)
{
    if (flagOf(_overlayCamera) != kDefaultFlag) {
        node->setCameraMask(flagOf(_overlayCamera), true);
    }
    _overlayNodes.push_back(node);
}

// Not to be called between onBeforeVisit and onAfterVisit: nodes dropped from the list then would
// stay children, as onAfterVisit detaches only what is still listed. The same holds for
// removeOverlayNode.
void isRenderWindowBase::clearOverlayNodes()
{
    _overlayNodes.clear();
}

void isRenderWindowBase::removeOverlayNode(cocos2d::Node* node)
{
    auto found = std::find(_overlayNodes.begin(), _overlayNodes.end(), node);
    if (found != _overlayNodes.end()) {
        _overlayNodes.erase(found);
    }
}

// The background is placed by unprojecting through the scene camera, so it is updated after the
// camera has moved.
void isRenderWindowBase::setCameraPosition(const Vec3& eye)
{
    _sceneCamera->setPosition3D(eye);
    _overlayCamera->setPosition3D(eye);
    postOrientationLabels();
    updateBackground();
}

void isRenderWindowBase::setCameraLookAt(const Vec3& target, const Vec3& up)
{
    _sceneCamera->lookAt(target, up);
    _overlayCamera->lookAt(target, up);
    postOrientationLabels();
    updateBackground();
}

void isRenderWindowBase::getCameraState(float out[kCameraStateFloats])
{
    _sceneCamera->getState().toFloats(out);
}

bool isRenderWindowBase::windowToFocalPlane(const Vec2& screenPoint, Vec3& worldPoint)
{
    return false;
}

void isRenderWindowBase::getPickRay(const Vec2& screenPoint, Vec3& origin, Vec3& direction)
{
    _sceneCamera->getPickRay(convertToNodeSpace(screenPoint), origin, direction);
}

Vec3 isRenderWindowBase::getCameraTarget() const
{
    return _sceneCamera->getTarget();
}

void isRenderWindowBase::getCameraLookAt(Vec3& target, Vec3& up) const
{
    target = _sceneCamera->getTarget();
    up = _sceneCamera->getUpVector();
}

void isRenderWindowBase::setCameraTarget(const Vec3& target)
{
    for (isCamera* camera : {_sceneCamera, _overlayCamera}) {
        camera->lookAt(target, camera->getUpVector());
    }
    // Aimed from the same eye, the view may have turned: letters and
    // background must not stay those of the old aim.
    postOrientationLabels();
    updateBackground();
}

void isRenderWindowBase::worldToWindow(const Vec3& world, Vec2& window) const
{
    Vec3 projected;
    _sceneCamera->project(world, projected);
    window.set(projected.x, projected.y);
}

void isRenderWindowBase::setZoom(float scale)
{
    if (_sceneCamera->isPerspective() || !isUsableFactor(scale)) {
        return;
    }
    _sceneCamera->setZoom(scale);
    _overlayCamera->setZoom(scale);
}

void isRenderWindowBase::announceCameraChange()
{
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    centre->cancelPending(this, NSUI::CMD_CAMERA_CHANGED, this);
    centre->postNotification(this, NSUI::CMD_CAMERA_CHANGED, nullptr, this, NSUI::kFrameQueue);
}

// A factor above 1 magnifies by shortening the distance or the zoom value. Example: an
// orthographic zoom of 1 with factor 1.25 becomes 0.8, and with reference 1 getZoomRatio then
// gives 1.25.
void isRenderWindowBase::zoomBy(float factor)
{
    if (!isUsableFactor(factor)) {
        return;
    }
    const isCameraState& state = _sceneCamera->getState();
    if (_sceneCamera->isPerspective()) {
        setCameraPosition(state.target - state.viewDirection * (state.targetDistance / factor));
    } else {
        for (isCamera* camera : {_sceneCamera, _overlayCamera}) {
            camera->setZoom(camera->getZoom() / factor);
        }
        updateBackground();
    }
    announceCameraChange();
}

// Turns a screen offset into world lengths by measuring it on the focal plane from a fixed
// reference point, then shifts eye and target alike so that the view direction stays. If one of
// the four lookups fails, nothing moves. Example: at 0.5 world units per screen unit, dx = -10 and
// dy = 4 give d1 = -5 and d2 = 2; the camera goes 5 left and 2 down, so the picture goes right and
// up.
void isRenderWindowBase::panBy(float dx, float dy)
{
    const Vec2 reference(kPanReference, kPanReference);
    Vec3 a;
    Vec3 b;
    Vec3 c;
    Vec3 d;
    if (!windowToFocalPlane(Vec2(kPanReference + dx, kPanReference), a) || !windowToFocalPlane(reference, b) ||
        !windowToFocalPlane(Vec2(kPanReference, kPanReference + dy), c) || !windowToFocalPlane(reference, d)) {
        return;
    }
    float d1 = a.distance(b);
    // distance gives a length without sign, so the direction is put back from dx, and below from
    // dy.
    if (!(dx > 0.0f)) {
        d1 = -d1;
    }
    float d2 = c.distance(d);
    if (!(dy > 0.0f)) {
        d2 = -d2;
    }
    // A copy, not a reference: setCameraPosition changes the camera before the old target and up
    // are used in setCameraLookAt.
    const isCameraState state = _sceneCamera->getState();
    const Vec3 offset = state.right * d1 - state.up * d2;
    setCameraPosition(state.eye + offset);
    setCameraLookAt(state.target + offset, state.up);
    announceCameraChange();
}

// Eye and target move together at the old target distance, so neither the view direction nor the
// magnification changes.
void isRenderWindowBase::centerOn(Vec3& point)
{
    _sceneCamera->projectToFocalPlane(point, point);
    const isCameraState state = _sceneCamera->getState();
    setCameraPosition(point - state.viewDirection * state.targetDistance);
    setCameraLookAt(point, state.up);
    announceCameraChange();
}

// Angle 0 puts the eye straight behind the target along the view direction; a quarter turn at
// distance 1000 puts it 1000 to the target's right.
void isRenderWindowBase::rotateAroundTarget(float angle)
{
    const isCameraState state = _sceneCamera->getState();
    // The frame (right, -up, view, target) turned about its y axis by -angle,
    // then stepped back by the distance along its z axis.
    const float d = state.targetDistance;
    const Vec3 eye = state.target + state.right * (d * std::sin(angle)) - state.viewDirection * (d * std::cos(angle));
    setCameraPosition(eye);
    announceCameraChange();
}

// Sets an absolute ratio, where zoomBy multiplies the current one. The reference is a target
// distance for a perspective camera and a zoom value for an orthographic one, so it must be set to
// suit the camera. Example: reference 1000 and ratio 2 give a distance of 500, which getZoomRatio
// reads back as 2.
void isRenderWindowBase::setZoomRatio(float ratio)
{
    if (!isUsableFactor(ratio)) {
        return;
    }
    if (_sceneCamera->isPerspective()) {
        const isCameraState& state = _sceneCamera->getState();
        setCameraPosition(state.target - state.viewDirection * (_zoomReference / ratio));
        return;
    }
    for (isCamera* camera : {_sceneCamera, _overlayCamera}) {
        camera->setZoom(_zoomReference / ratio);
    }
    updateBackground();
}

float isRenderWindowBase::getZoomRatio() const
{
    const isCameraState& state = _sceneCamera->getState();
    return _sceneCamera->isPerspective() ? _zoomReference / state.targetDistance : _zoomReference / state.zoom;
}

// Stands the sprite upright to the view at the pane's top left corner, just before the far plane
// or just behind the near plane. It depends on camera, projection and size, so it has to run again
// after a change to one of them.
void isRenderWindowBase::updateBackground()
{
    if (_background == nullptr) {
        return;
    }
    const float depth = _contentVisible ? 0.999f : 0.001f;
    const cocos2d::Size size = getContentSize();
    Vec3 p0;
    Vec3 p1;
    _sceneCamera->unproject(Vec3(0.0f, size.height, depth), p0);
    _sceneCamera->unproject(Vec3(size.width, 0.0f, depth), p1);
    const isCameraState& state = _sceneCamera->getState();
    const Vec3 down = -state.up;
    Mat4 placement;
    // Column by column: the sprite's x axis follows the camera's right, its y axis runs down the
    // pane, its z axis looks along the view, and its origin is the top left corner.
    const float columns[16] = {state.right.x,         state.right.y,         state.right.z,         0.0f,
                               down.x,                down.y,                down.z,                0.0f,
                               state.viewDirection.x, state.viewDirection.y, state.viewDirection.z, 0.0f,
                               p0.x,                  p0.y,                  p0.z,                  1.0f};
    placement.set(columns);
    _background->setNodeTransform(placement);
    // One scale serves both axes, so it is taken from the pane's diagonal, which no side exceeds;
    // the square then covers a pane of any proportions. Example: a diagonal of 2100 gives scale
    // 100, and 22 texels span 2200.
    _background->setScale(p0.distance(p1) / kBackgroundTexels);
}

} // namespace isImageSDK
