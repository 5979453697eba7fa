// isCamera: the camera of a render window and of the volume ray caster. It
// adds to the engine's camera an explicit target and up vector, an
// orthographic mode that shows the viewport size times a zoom scale, an
// additional projection that maps the camera onto a rectangle of the screen,
// a state record for the render window and interactors, and the geometry the
// viewers need (project, unproject, pick ray, fit to view).
//
// Coordinates: window coordinates are those of the render window's own area
// (origin bottom-left, the additional projection left out) with a depth of 0
// at the near plane and 1 at the far plane. A new camera looks along +z from
// (0, 0, -1) with world +y pointing down the screen.
//
// Owner: the render window (two cameras) or the ray caster (its own copy).
// Threads: the owner's thread; the volume actor hands copies to its render
// threads rather than sharing one.
#pragma once

#include "isNodeObject.h"

#include "2d/Camera.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

namespace isImageSDK {

// The state the render window and the interactors read after each lookAt.
// As an array (isRenderWindowBase::getCameraState) it is 17 floats in this
// order: target, eye, up, view direction, right, distance, zoom.
struct isCameraState
{
    static constexpr int kFloats = 17;

    cocos2d::Vec3 target;
    cocos2d::Vec3 eye;
    cocos2d::Vec3 up;
    cocos2d::Vec3 viewDirection; // unit, eye to target
    cocos2d::Vec3 right;         // unit
    float targetDistance = 1.0f;
    float zoom = 1.0f;

    void toFloats(float out[kFloats]) const;
    static isCameraState fromFloats(const float in[kFloats]);
};

class isCamera : public cocos2d::Camera, public isNodeObject
{
public:
    static isCamera* create();

    bool init() override;

    // Rebuilds the projection (orthographic box of the viewport times the
    // zoom, or perspective from fov) and applies the additional projection
    // after it. Always true.
    bool setProjection(float fieldOfView, float viewportWidth, float viewportHeight, float nearPlane,
                       float farPlane, const cocos2d::Mat4& additional);
    void setPerspective(bool perspective) { _perspective = perspective; }
    bool isPerspective() const { return _perspective; }
    void setZoom(float zoom);
    float getZoom() const { return _zoom; }
    cocos2d::Mat4 getAdditionalProjection() const { return _additionalProjection; }
    float getViewportWidth() const { return _viewportWidth; }
    float getViewportHeight() const { return _viewportHeight; }
    void setUseLookAtView(bool use);

    // Aims at target. With up parallel to the view direction, or the eye on
    // the target, no frame exists: the camera keeps its previous eye and view.
    void lookAt(const cocos2d::Vec3& target, const cocos2d::Vec3& up) override;
    // Moves the eye and keeps aiming at the stored target.
    void setPosition3D(const cocos2d::Vec3& eye) override;
    // Places eye, target and up at once, so that no half-moved pose (the new
    // eye on the old target) is ever aimed at.
    void moveTo(const cocos2d::Vec3& eye, const cocos2d::Vec3& target, const cocos2d::Vec3& up);
    const cocos2d::Mat4& getNodeToParentTransform() const override;
    const cocos2d::Mat4& getViewMatrix() const override;
    void applyViewport() override;

    cocos2d::Vec3 getTarget() const { return _target; }
    cocos2d::Vec3 getUpVector() const { return _up; }
    cocos2d::Vec3 getViewDirection() const { return _state.viewDirection; }
    cocos2d::Vec3 getRightVector() const { return _state.right; }
    const isCameraState& getState() const { return _state; }

    void project(const cocos2d::Vec3& world, cocos2d::Vec3& window) const;
    void unproject(const cocos2d::Vec3& window, cocos2d::Vec3& world) const;
    // inverse(P x V) of unproject, for callers that unproject many points of
    // one view; unprojectWith gives the same result as unproject.
    cocos2d::Mat4 getUnprojectMatrix() const;
    void unprojectWith(const cocos2d::Mat4& unprojectMatrix, const cocos2d::Vec3& window,
                       cocos2d::Vec3& world) const;
    void getPickRay(const cocos2d::Vec2& window, cocos2d::Vec3& origin, cocos2d::Vec3& direction) const;
    void toCameraSpace(cocos2d::Vec3& point) const;
    float getZoomToFit(const cocos2d::Vec3 corners[4]) const;
    float getDistanceToFit(const cocos2d::Vec3 corners[4]) const;
    void projectToFocalPlane(cocos2d::Vec3& result, const cocos2d::Vec3& point) const;

    // Set by setProjection and lookAt; the volume actor clears it when it
    // takes the view over, at a visit: setting it asks for that frame.
    bool isChangedForRenderer() const { return _changedForRenderer; }
    void setChangedForRenderer(bool changed)
    {
        _changedForRenderer = changed;
        if (changed) {
            setNeedsRedraw();
        }
    }

protected:
    isCamera();
    ~isCamera() override = default;

private:
    // The projection of project/unproject: without the additional projection.
    cocos2d::Mat4 plainProjection() const;
    // Columns side, up, forward and the eye; false when they do not exist.
    bool lookAtFrame(const cocos2d::Vec3& eye, cocos2d::Mat4& frame) const;
    void extentInCameraSpace(const cocos2d::Vec3 corners[4], float& dx, float& dy) const;

    cocos2d::Vec3 _target;
    cocos2d::Vec3 _up;
    float _viewportWidth = 1.0f;
    float _viewportHeight = 1.0f;
    cocos2d::Mat4 _additionalProjection;
    bool _useLookAtView = false;
    mutable bool _viewDirty = true;
    isCameraState _state;
    bool _perspective = false;
    float _zoom = 1.0f;
    bool _changedForRenderer = false;
};

} // namespace isImageSDK
