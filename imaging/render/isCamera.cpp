/*
 * Keeps a camera's pose, projection and state record in step, and converts points between world,
 * camera and window coordinates. Pose changes made through setPosition3D or moveTo end in lookAt,
 * which builds an orthonormal frame, refuses a pose that has none, and otherwise records the
 * result in _state and marks the cached matrices dirty. The geometry methods start from that same
 * frame and from a projection rebuilt out of the current fields, so they need setProjection to
 * have supplied the viewport and planes first.
 */
#include "isCamera.h"

#include "base/Console.h"

#include <cmath>
#include <new>

using cocos2d::Mat4;
using cocos2d::Vec3;
using cocos2d::Vec4;

namespace isImageSDK {

namespace {

constexpr float kPi = 3.1415925f;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265f;

// Order matters: swapping a and b flips the result, and with it the handedness of each frame built
// here.
Vec3 crossOf(const Vec3& a, const Vec3& b)
{
    Vec3 out;
    Vec3::cross(a, b, &out);
    return out;
}

// Euler angles (degrees) that the engine's node rotation order (z, then y,
// then x, z negated) turns back into the frame's rotation.
Vec3 rotationAnglesOf(const Mat4& frame)
{
    // Element (row r, column c) is m[c * 4 + r].
    const float r20 = frame.m[2];
    const float r21 = frame.m[6];
    const float r22 = frame.m[10];
    const float r10 = frame.m[1];
    const float r00 = frame.m[0];
    // Rounding can leave the element slightly outside -1 to 1, where asin gives NaN; the clamp
    // prevents that.
    const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -r20)));
    // For a new camera the frame's up is (0, -1, 0) and its third column (0, 0, -1), so r22 is -1
    // and the roll is half a turn.
    const float roll = std::atan2(r21, r22);
    const float yaw = std::atan2(r10, r00);
    return Vec3(roll * kRadiansToDegrees, pitch * kRadiansToDegrees, -yaw * kRadiansToDegrees);
}

} // namespace

// init() reads target, up and eye from this record, so it must describe a valid pose before init()
// runs. The five vectors agree: up x (eye - target) = (0, -1, 0) x (0, 0, -1) = (1, 0, 0), which
// is right.
isCamera::isCamera()
{
    _state.target = Vec3(0.0f, 0.0f, 0.0f);
    _state.eye = Vec3(0.0f, 0.0f, -1.0f);
    _state.up = Vec3(0.0f, -1.0f, 0.0f);
    _state.viewDirection = Vec3(0.0f, 0.0f, 1.0f);
    _state.right = Vec3(1.0f, 0.0f, 0.0f);
}

namespace {

// The array's order, written once for both directions.
template <typename State, typename Floats>
void visitCameraState(State& state, Floats& floats)
{
    // Works for both directions because v is deduced const when writing the state out and mutable
    // when reading it in. Five vectors fill 0 to 14 and two scalars 15 and 16, which makes
    // kFloats; a new field must raise it.
    auto vec3 = [&floats](int at, auto& v) {
        floats(at, v.x);
        floats(at + 1, v.y);
        floats(at + 2, v.z);
    };
    vec3(0, state.target);
    vec3(3, state.eye);
    vec3(6, state.up);
    vec3(9, state.viewDirection);
    vec3(12, state.right);
    floats(15, state.targetDistance);
    floats(16, state.zoom);
}

} // namespace

void isCameraState::toFloats(float out[kFloats]) const
{
    auto write = [out](int at, float value) { out[at] = value; };
    visitCameraState(*this, write);
}

isCameraState isCameraState::fromFloats(const float in[kFloats])
{
    isCameraState state;
    auto read = [in](int at, float& value) { value = in[at]; };
    visitCameraState(state, read);
    return state;
}

// The result is autoreleased: a caller that keeps the camera must retain it. Null means allocation
// or init() failed.
isCamera* isCamera::create()
{
    auto* camera = new (std::nothrow) isCamera();
    if (camera == nullptr) {
        return nullptr;
    }
    if (!camera->init()) {
        delete camera;
        return nullptr;
    }
    camera->autorelease();
    return camera;
}

bool isCamera::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    _changedForRenderer = false;
    _perspective = false;
    _zoom = 1.0f;
    // Target and up must be in place before setPosition3D below, which aims with them at once.
    // That aim also sets _changedForRenderer again, so a new camera starts out as changed.
    _target = _state.target;
    _up = _state.up;
    _viewportWidth = 1.0f;
    _viewportHeight = 1.0f;
    setPosition3D(_state.eye);
    _useLookAtView = false;
    _additionalProjection = Mat4::IDENTITY;
    _fieldOfView = 60.0f;
    _nearPlane = 1.0f;
    _farPlane = 1000.0f;
    _viewDirty = true;
    return true;
}

// The field of view is used only in perspective mode, and the zoom only in orthographic mode.
// Viewport 200 wide at zoom 0.5 gives a box from -50 to 50, so a smaller zoom magnifies.
bool isCamera::setProjection(float fieldOfView, float viewportWidth, float viewportHeight, float nearPlane,
                             float farPlane, const Mat4& additional)
{
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    _viewportWidth = viewportWidth;
    _viewportHeight = viewportHeight;
    if (_perspective) {
        initPerspective(fieldOfView, viewportWidth / viewportHeight, nearPlane, farPlane);
    } else {
        _type = Type::ORTHOGRAPHIC;
        Mat4::createOrthographicOffCenter(-viewportWidth / 2.0f * _zoom, viewportWidth / 2.0f * _zoom,
                                          -viewportHeight / 2.0f * _zoom, viewportHeight / 2.0f * _zoom,
                                          nearPlane, farPlane, &_projection);
        _viewProjectionDirty = true;
    }
    // The engine multiplies this matrix onto the current projection, so the projection has to be
    // rebuilt first; otherwise repeated calls would pile the mapping up.
    setAdditionalProjection(additional);
    _additionalProjection = additional;
    _changedForRenderer = true;
    return true;
}

void isCamera::setZoom(float zoom)
{
    _zoom = zoom;
    _state.zoom = zoom;
    setProjection(_fieldOfView, _viewportWidth, _viewportHeight, _nearPlane, _farPlane, _additionalProjection);
}

void isCamera::setUseLookAtView(bool use)
{
    _useLookAtView = use;
    _viewDirty = true;
    setNeedsRedraw();
}

bool isCamera::lookAtFrame(const Vec3& eye, Mat4& frame) const
{
    Vec3 forward = eye - _target;
    // The length of this cross product shrinks with the sine of the angle between up and forward.
    // The test below refuses angles under about a millionth of a radian, and also a zero up
    // vector.
    Vec3 side = crossOf(_up, forward);
    // A zero or parallel pair leaves no frame; normalising it would give NaNs.
    if (forward.lengthSquared() <= 0.0f || !(side.lengthSquared() > 1e-12f * forward.lengthSquared() *
                                                                        _up.lengthSquared())) {
        return false;
    }
    forward.normalize();
    side.normalize();
    // Recomputed from the other two axes, so the caller's up need not be perpendicular to the
    // view.
    Vec3 upward = crossOf(forward, side);
    upward.normalize();
    frame.set(side.x, upward.x, forward.x, eye.x,
              side.y, upward.y, forward.y, eye.y,
              side.z, upward.z, forward.z, eye.z,
              0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}

void isCamera::lookAt(const Vec3& target, const Vec3& up)
{
    const Vec3 previousTarget = _target;
    const Vec3 previousUp = _up;
    _target = target;
    _up = up;
    const Vec3 eye = getPosition3D();
    Mat4 frame;
    if (!lookAtFrame(eye, frame)) {
        cocos2d::log("isCamera::lookAt: eye (%g, %g, %g) on target (%g, %g, %g) or up (%g, %g, %g) along the "
                     "view: no view frame, keeping the previous view",
                     eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
        _target = previousTarget;
        _up = previousUp;
        // The node's own setter is used because this class's override would call lookAt again.
        // _state.eye is the eye of the last accepted pose, so the node, target and up return to it
        // together.
        cocos2d::Node::setPosition3D(_state.eye);
        return;
    }
    _viewDirty = true;
    cocos2d::Node::setRotation3D(rotationAnglesOf(frame));
    _state.target = target;
    _state.eye = eye;
    _state.up = up;
    // The frame's third column points from target to eye, hence the sign change.
    _state.viewDirection = Vec3(-frame.m[8], -frame.m[9], -frame.m[10]);
    _state.right = Vec3(frame.m[0], frame.m[1], frame.m[2]);
    _state.targetDistance = target.distance(eye);
    setTransformDirty();
    _viewProjectionDirty = true;
    _changedForRenderer = true;
}

void isCamera::setPosition3D(const Vec3& eye)
{
    cocos2d::Node::setPosition3D(eye);
    lookAt(_target, _up);
}

// From eye (0, 0, -1) on target (0, 0, 0), going to eye (0, 0, 0) on target (0, 0, 1) works here,
// while setPosition3D alone would land on the old target and be refused.
void isCamera::moveTo(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    cocos2d::Node::setPosition3D(eye);
    lookAt(target, up);
}

// Built from position, target and up rather than from the node's rotation angles, which lookAt
// sets only to match.
const Mat4& isCamera::getNodeToParentTransform() const
{
    if (_transformDirty) {
        Mat4 frame;
        if (!lookAtFrame(getPosition3D(), frame)) {
            // Moved onto the target by a plain node setter: the last good aim.
            frame.set(_state.right.x, 0.0f, -_state.viewDirection.x, _position.x,
                      _state.right.y, 0.0f, -_state.viewDirection.y, _position.y,
                      _state.right.z, 0.0f, -_state.viewDirection.z, _positionZ,
                      0.0f, 0.0f, 0.0f, 1.0f);
            // Same product as in lookAtFrame, forward x side, written into the second column left
            // zero above.
            const Vec3 upward = crossOf(-_state.viewDirection, _state.right);
            frame.m[4] = upward.x;
            frame.m[5] = upward.y;
            frame.m[6] = upward.z;
        }
        if (_useAdditionalTransform) {
            frame.multiply(_additionalTransform);
        }
        _transform = frame;
        _transformDirty = false;
    }
    return _transform;
}

// The cached view is rebuilt only after init, a successful lookAt or setUseLookAtView has marked
// it dirty. The look-at branch leaves out parent transforms; without a frame it keeps the last
// inverse view.
const Mat4& isCamera::getViewMatrix() const
{
    if (!_viewDirty) {
        return _view;
    }
    _viewDirty = false;
    if (_useLookAtView) {
        Mat4 frame;
        if (lookAtFrame(getPosition3D(), frame)) {
            _viewInv = frame;
        }
        _viewProjectionDirty = true;
        _view = _viewInv.getInversed();
        return _view;
    }
    return cocos2d::Camera::getViewMatrix();
}

void isCamera::applyViewport()
{
    cocos2d::Camera::applyViewport();
}

// Rebuilt from the fields because _projection already contains the additional projection. The
// orthographic box must stay the same as in setProjection, or picking drifts from the picture.
Mat4 isCamera::plainProjection() const
{
    Mat4 projection;
    if (_perspective) {
        Mat4::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &projection);
    } else {
        Mat4::createOrthographicOffCenter(-_viewportWidth / 2.0f * _zoom, _viewportWidth / 2.0f * _zoom,
                                          -_viewportHeight / 2.0f * _zoom, _viewportHeight / 2.0f * _zoom,
                                          _nearPlane, _farPlane, &projection);
    }
    return projection;
}

// With an orthographic 200 x 100 viewport at zoom 1, a point on the view axis gives clip (0, 0)
// and window (100, 50); one 50 units to the right gives clip x 0.5 and window x 150.
void isCamera::project(const Vec3& world, Vec3& window) const
{
    const Mat4 viewProjection = plainProjection() * getNodeToParentTransform().getInversed();
    Vec4 clip = viewProjection * Vec4(world.x, world.y, world.z, 1.0f);
    if (clip.w != 0.0f) {
        clip.x /= clip.w;
        clip.y /= clip.w;
        clip.z /= clip.w;
    }
    window.x = (clip.x + 1.0f) / 2.0f * _viewportWidth;
    window.y = (clip.y + 1.0f) / 2.0f * _viewportHeight;
    window.z = (clip.z + 1.0f) / 2.0f;
}

Mat4 isCamera::getUnprojectMatrix() const
{
    return (plainProjection() * getNodeToParentTransform().getInversed()).getInversed();
}

// The matrix must come from this camera with its present pose, zoom and viewport, since the window
// point is scaled by the current viewport size.
void isCamera::unprojectWith(const Mat4& unprojectMatrix, const Vec3& window, Vec3& world) const
{
    const Vec4 ndc(2.0f * window.x / _viewportWidth - 1.0f, 2.0f * window.y / _viewportHeight - 1.0f,
                   2.0f * window.z - 1.0f, 1.0f);
    Vec4 point = unprojectMatrix * ndc;
    if (point.w != 0.0f) {
        point.x /= point.w;
        point.y /= point.w;
        point.z /= point.w;
    }
    world = Vec3(point.x, point.y, point.z);
}

void isCamera::unproject(const Vec3& window, Vec3& world) const
{
    unprojectWith(getUnprojectMatrix(), window, world);
}

// The origin lies on the near plane and the direction has unit length. One inverse serves both
// points.
void isCamera::getPickRay(const cocos2d::Vec2& window, Vec3& origin, Vec3& direction) const
{
    const Mat4 unprojectMatrix = getUnprojectMatrix();
    Vec3 farPoint;
    unprojectWith(unprojectMatrix, Vec3(window.x, window.y, 0.0f), origin);
    unprojectWith(unprojectMatrix, Vec3(window.x, window.y, 1.0f), farPoint);
    direction = (farPoint - origin).getNormalized();
}

// The camera looks along its own negative z, so points in front of it come out with negative z.
void isCamera::toCameraSpace(Vec3& point) const
{
    getNodeToParentTransform().getInversed().transformPoint(&point);
}

void isCamera::extentInCameraSpace(const Vec3 corners[4], float& dx, float& dy) const
{
    // These starting values bound the usable range: camera-space coordinates must stay within
    // 99999 of zero.
    float minX = 99999.0f;
    float maxX = -99999.0f;
    float minY = 99999.0f;
    float maxY = -99999.0f;
    for (int i = 0; i < 4; ++i) {
        Vec3 corner = corners[i];
        toCameraSpace(corner);
        minX = std::fmin(minX, corner.x);
        maxX = std::fmax(maxX, corner.x);
        minY = std::fmin(minY, corner.y);
        maxY = std::fmax(maxY, corner.y);
    }
    dx = maxX - minX;
    dy = maxY - minY;
}

// Viewport 400 x 200 and an extent of 100 x 100: 2 > 1, so height limits and the zoom is 100 / 200
// = 0.5, a box of 200 x 100. Extents under 0.5, such as a rectangle seen edge-on, return 1. The
// caller has to apply the value.
float isCamera::getZoomToFit(const Vec3 corners[4]) const
{
    float dx = 0.0f;
    float dy = 0.0f;
    extentInCameraSpace(corners, dx, dy);
    if (dx < 0.5f || dy < 0.5f || _perspective) {
        return 1.0f;
    }
    if (_viewportWidth / _viewportHeight > dx / dy) {
        return dy / _viewportHeight;
    }
    return dx / _viewportWidth;
}

float isCamera::getDistanceToFit(const Vec3 corners[4]) const
{
    if (!_perspective) {
        return _nearPlane + (_farPlane - _nearPlane) * 0.5f;
    }
    float dx = 0.0f;
    float dy = 0.0f;
    extentInCameraSpace(corners, dx, dy);
    // Half the height that must be visible; when width limits, dividing by the aspect ratio turns
    // it into a height. A half of 50 at 60 degrees gives 50 / tan 30 = 86.6.
    const float half = _viewportWidth / _viewportHeight > dx / dy ? dy * 0.5f : dx * 0.5f / _aspectRatio;
    float distance = half / std::tan(_fieldOfView * 0.5f / 180.0f * kPi);
    if (distance > _farPlane) {
        distance = _farPlane - 1.0f;
    }
    if (distance < _nearPlane) {
        distance = _nearPlane + 1.0f;
    }
    return distance;
}

// Slides the point along the view direction onto the plane through the target. With target at the
// origin and direction (0, 0, 1), point (3, 4, -2) moves by 2 to (3, 4, 0).
void isCamera::projectToFocalPlane(Vec3& result, const Vec3& point) const
{
    const Vec3& d = _state.viewDirection;
    const Vec3& t = _target;
    result = point + d * ((t.dot(d) - point.dot(d)) / d.dot(d));
}

} // namespace isImageSDK
