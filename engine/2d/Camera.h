// Camera: a viewpoint that draws part of a scene. A scene draws once per
// camera, in the order of the cameras' depth; each pass draws the nodes that
// carry the camera's flag among their camera masks. Flags are plain integers
// (1 is the default camera's; render windows pick their own from 2 upward),
// not bit masks: a node is drawn when one of its masks equals the flag.
//
// The visiting camera is the camera of the pass being drawn. Between frames
// it is left at the running scene's default camera, the camera that is
// current for input; event dispatch may set it while it walks the cameras.
//
// A camera registers with its scene when it enters the stage and leaves the
// scene's list when it exits; a scene's default camera is registered from the
// start. This half of the camera does no drawing itself: it keeps the view and
// projection that a renderer backend and the imaging cameras use.
//
// Main thread only.
#pragma once

#include "2d/Node.h"

namespace cocos2d {

class Scene;

enum class CameraFlag : unsigned short
{
    DEFAULT = 1,
    USER1 = 1 << 1,
    USER2 = 1 << 2,
    USER3 = 1 << 3,
    USER4 = 1 << 4,
    USER5 = 1 << 5,
    USER6 = 1 << 6,
    USER7 = 1 << 7,
    USER8 = 1 << 8,
};

class Camera : public Node
{
public:
    enum class Type : int
    {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2,
    };

    // A perspective camera over the window, as the default camera sees it.
    static Camera* create();
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    // The camera of the pass being drawn (see the class comment); may be null.
    static Camera* getVisitingCamera() { return _visitingCamera; }
    static void setVisitingCamera(Camera* camera) { _visitingCamera = camera; }
    // The running scene's default camera; null without a running scene.
    static Camera* getDefaultCamera();

    CameraFlag getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(CameraFlag flag) { _cameraFlag = flag; }
    // Passes are drawn by ascending depth; equal depths keep the order of
    // registration. New cameras have depth -1 and a scene's default camera
    // 0, so the default camera draws last: menus and dialogs lie over panes.
    int8_t getDepth() const { return _depth; }
    void setDepth(int8_t depth);
    Type getType() const { return _type; }

    float getFOV() const { return _fieldOfView; }
    float getNearPlane() const { return _nearPlane; }
    float getFarPlane() const { return _farPlane; }

    // Aims the camera (its -z axis) at target, with up as its +y.
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));
    const Mat4& getProjectionMatrix() const { return _projection; }
    // Maps the camera onto part of the screen: projection = additional x
    // projection. Applies to the projection in force, so a caller that rebuilds
    // the projection calls it again afterwards.
    void setAdditionalProjection(const Mat4& additional);
    virtual const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    // The whole window: cameras that draw into part of it do so by their
    // projection, not by the viewport. Nothing in null mode.
    virtual void applyViewport();

    bool initDefault();
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    const Mat4& getNodeToParentTransform() const override;
    void onEnter() override;
    void onExit() override;
    // Cameras draw nothing and are not drawn.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    Scene* getRegisteredScene() const { return _scene; }
    // Called by Scene when it adopts or drops the camera.
    void setRegisteredScene(Scene* scene) { _scene = scene; }

protected:
    Camera();
    ~Camera() override;

    static Camera* _visitingCamera;

    Scene* _scene = nullptr; // not retained; the scene holds the camera as a child
    CameraFlag _cameraFlag = CameraFlag::DEFAULT;
    int8_t _depth = -1;
    Type _type = Type::PERSPECTIVE;
    float _fieldOfView = 60.0f;
    float _aspectRatio = 1.0f;
    float _nearPlane = 1.0f;
    float _farPlane = 1000.0f;
    float _zoom[2] = {1.0f, 1.0f};
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    mutable bool _viewProjectionDirty = true;
    // The rotation set by lookAt; used in place of Node's Euler angles.
    Mat4 _lookAtRotation;
    bool _hasLookAt = false;
};

} // namespace cocos2d
