// isVRCameraSnapshot: a camera's view as plain values, taken on the main loop
// and applied on a render thread at the start of its frame, so a renderer
// never reads a camera the main loop is moving.
//
// Threads: capture on the thread that owns the camera; applyTo on the thread
// that owns the target camera. The snapshot itself is a value.
#pragma once

#include "math/Mat4.h"
#include "math/Vec3.h"

namespace isImageSDK {

class isCamera;

class isVRCameraSnapshot
{
public:
    static isVRCameraSnapshot capture(const isCamera& camera);
    void applyTo(isCamera& camera) const;

    bool isValid() const { return _valid; }
    const cocos2d::Vec3& getEye() const { return _eye; }
    float getZoom() const { return _zoom; }

private:
    bool _valid = false;
    bool _perspective = false;
    float _zoom = 1.0f;
    float _fieldOfView = 60.0f;
    float _viewportWidth = 1.0f;
    float _viewportHeight = 1.0f;
    float _nearPlane = 1.0f;
    float _farPlane = 1000.0f;
    cocos2d::Mat4 _additional;
    cocos2d::Vec3 _eye;
    cocos2d::Vec3 _target;
    cocos2d::Vec3 _up;
};

} // namespace isImageSDK
