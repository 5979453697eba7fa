/*
 * Keeps a projection and a view for a scene node and caches their product. The init functions
 * build the projection, the node's position places the eye, and lookAt() supplies a rotation that
 * replaces the node's own. getViewProjectionMatrix() first calls getViewMatrix(), which compares
 * the current world transform with the one last used; a moved ancestor is noticed that way,
 * without any message to the camera. Entering the stage registers the camera with its scene, and
 * leaving takes it out again unless it is the scene's default camera.
 */
#include "2d/Camera.h"

#include "2d/Scene.h"
#include "base/Console.h"
#include "base/Director.h"
#include "platform/GLView.h"
#include "renderer/GLStateCache.h"

#include <cmath>

namespace cocos2d {

Camera* Camera::_visitingCamera = nullptr;

Camera::Camera() = default;

Camera::~Camera()
{
    // The static pointer holds no reference, so it would dangle once this camera is gone.
    if (_visitingCamera == this) {
        _visitingCamera = nullptr;
    }
    if (_scene != nullptr) {
        _scene->removeCamera(this);
    }
}

Camera* Camera::create()
{
    auto* camera = new Camera();
    if (!camera->initDefault()) {
        camera->release();
        return nullptr;
    }
    camera->autorelease();
    return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    auto* camera = new Camera();
    if (!camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane)) {
        camera->release();
        return nullptr;
    }
    camera->autorelease();
    return camera;
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane)
{
    auto* camera = new Camera();
    if (!camera->initOrthographic(zoomX, zoomY, nearPlane, farPlane)) {
        camera->release();
        return nullptr;
    }
    camera->autorelease();
    return camera;
}

Camera* Camera::getDefaultCamera()
{
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene != nullptr ? scene->getDefaultCamera() : nullptr;
}

bool Camera::initDefault()
{
    // The window seen 1:1 at z = 0 through a 60 degree perspective, the eye
    // straight above the window's centre.
    const Size size = Director::getInstance()->getWinSize();
    // A window that has no size yet would otherwise put a zero into the aspect ratio, as its
    // divisor when the height is missing.
    const float width = size.width > 0.0f ? size.width : 1.0f;
    const float height = size.height > 0.0f ? size.height : 1.0f;
    // A window 768 high puts the eye at about z = 664 and the far plane 1048 away from it, which
    // is half a window height behind z = 0.
    const float eyeZ = height / 1.1566f; // height / (2 * tan(30 degrees))
    if (!initPerspective(60.0f, width / height, 10.0f, eyeZ + height / 2.0f)) {
        return false;
    }
    // The position comes first because lookAt() reads it as the eye.
    setPosition3D(Vec3(width / 2.0f, height / 2.0f, eyeZ));
    lookAt(Vec3(width / 2.0f, height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    if (!Node::init()) {
        return false;
    }
    _type = Type::PERSPECTIVE;
    _fieldOfView = fieldOfView;
    _aspectRatio = aspectRatio;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane, &_projection);
    _viewProjectionDirty = true;
    setNeedsRedraw();
    return true;
}

bool Camera::initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane)
{
    if (!Node::init()) {
        return false;
    }
    _type = Type::ORTHOGRAPHIC;
    _zoom[0] = zoomX;
    _zoom[1] = zoomY;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    // The visible area runs from 0 to zoomX and from 0 to zoomY, so the camera's position marks
    // its lower left corner, not its centre.
    Mat4::createOrthographicOffCenter(0.0f, zoomX, 0.0f, zoomY, nearPlane, farPlane, &_projection);
    _viewProjectionDirty = true;
    setNeedsRedraw();
    return true;
}

void Camera::setAdditionalProjection(const Mat4& additional)
{
    // Calls accumulate: a second one multiplies onto the result of the first, until an init
    // function builds the projection anew.
    _projection = additional * _projection;
    _viewProjectionDirty = true;
    setNeedsRedraw();
}

void Camera::setDepth(int8_t depth)
{
    if (_depth == depth) {
        return;
    }
    _depth = depth;
    if (_scene != nullptr) {
        _scene->setCameraOrderDirty();
    }
}

void Camera::lookAt(const Vec3& target, const Vec3& up)
{
    // The camera frame: -z towards the target, +y as close to up as possible.
    const Vec3 eye = getPosition3D();
    Mat4 view;
    // The eye is the position within the parent, so target and up are taken in the parent's
    // coordinates too.
    Mat4::createLookAt(eye, target, up, &view);
    Mat4 frame = view.getInversed();
    // The inverted view is the camera's placement; clearing elements 12 to 14 drops its
    // translation, so later moves come from the node's position alone. The aim is not recomputed
    // then: a moved camera keeps its direction, not its target.
    frame.m[12] = frame.m[13] = frame.m[14] = 0.0f;
    _lookAtRotation = frame;
    _hasLookAt = true;
    setTransformDirty();
    _viewProjectionDirty = true;
}

const Mat4& Camera::getNodeToParentTransform() const
{
    if (!_hasLookAt) {
        return Node::getNodeToParentTransform();
    }
    if (_transformDirty) {
        Mat4 t;
        Mat4::createTranslation(_position.x, _position.y, _positionZ, &t);
        // Only position and the stored rotation go in, so after lookAt() the node's scale and
        // rotation angles have no effect.
        t.multiply(_lookAtRotation);
        _transform = t;
        _transformDirty = false;
        _viewProjectionDirty = true;
    }
    return _transform;
}

const Mat4& Camera::getViewMatrix() const
{
    Mat4 world = getNodeToWorldTransform();
    if (world != _viewInv || _viewProjectionDirty) {
        _viewInv = world;
        _view = world.getInversed();
        // Left set for getViewProjectionMatrix(), which alone clears it; clearing it here would
        // leave the cached product stale.
        _viewProjectionDirty = true;
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const
{
    // Fetched before the flag is tested, because this call is what raises the flag after a move.
    const Mat4& view = getViewMatrix();
    if (_viewProjectionDirty) {
        Mat4::multiply(_projection, view, &_viewProjection);
        _viewProjectionDirty = false;
    }
    return _viewProjection;
}

void Camera::onEnter()
{
    Node::onEnter();
    Scene* scene = getScene();
    // A camera already registered with this scene, such as its default camera, is not added twice.
    if (scene != nullptr && _scene != scene) {
        if (_scene != nullptr) {
            _scene->removeCamera(this);
        }
        scene->addCamera(this);
    }
}

void Camera::onExit()
{
    // The default camera stays with its scene for the scene's whole life.
    if (_scene != nullptr && _scene->getDefaultCamera() != this) {
        _scene->removeCamera(this);
    }
    Node::onExit();
}

void Camera::applyViewport()
{
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view != nullptr) {
        // The size is read on each call, so a resized window is picked up the next time.
        const Size frame = view->getFrameSize();
        GL::setViewport(0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height));
    }
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Keeps the model-view current for code that reads it; no drawing.
    processParentFlags(parentTransform, parentFlags);
}

} // namespace cocos2d
