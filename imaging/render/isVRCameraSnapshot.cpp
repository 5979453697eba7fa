/*
 * Copies a camera's projection settings and its eye, target and up vectors into values, and
 * replays them through another camera's setters.
 */
#include "isVRCameraSnapshot.h"

#include "isCamera.h"

namespace isImageSDK {

isVRCameraSnapshot isVRCameraSnapshot::capture(const isCamera& camera)
{
    isVRCameraSnapshot snapshot;
    // Only capture sets this; a default-made snapshot stays invalid, and isVRRenderRequest::render
    // then skips applyTo.
    snapshot._valid = true;
    snapshot._perspective = camera.isPerspective();
    snapshot._zoom = camera.getZoom();
    snapshot._fieldOfView = camera.getFOV();
    snapshot._viewportWidth = camera.getViewportWidth();
    snapshot._viewportHeight = camera.getViewportHeight();
    snapshot._nearPlane = camera.getNearPlane();
    snapshot._farPlane = camera.getFarPlane();
    snapshot._additional = camera.getAdditionalProjection();
    snapshot._eye = camera.getPosition3D();
    snapshot._target = camera.getTarget();
    snapshot._up = camera.getUpVector();
    return snapshot;
}

// Does not check validity itself: an invalid snapshot would overwrite the camera with the
// defaults.
void isVRCameraSnapshot::applyTo(isCamera& camera) const
{
    camera.setPerspective(_perspective);
    camera.setZoom(_zoom);
    camera.setProjection(_fieldOfView, _viewportWidth, _viewportHeight, _nearPlane, _farPlane, _additional);
    camera.moveTo(_eye, _target, _up);
}

} // namespace isImageSDK
