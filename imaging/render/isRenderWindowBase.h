// isRenderWindowBase: the rectangle of the screen in which one pane of images
// or one volume is drawn. It owns two cameras: the scene camera draws the
// scene nodes (image, volume, measurements), the overlay camera the overlay
// nodes (corner texts, cine buttons) on top. Both draw only into the window's
// rectangle, by an additional projection A = T x S that maps the camera's
// whole clip space onto the window's part of the screen, and the layout's
// scissor clipping cuts whatever still reaches past the edges.
//
// Camera flags: in onEnter each camera takes the smallest flag from 2 upward
// that no camera of the scene carries, and the nodes of its list take it as
// their mask; the default camera (flag 1) draws none of them.
//
// Announcements (notification centre, scope = the window):
//   zoomBy, panBy, centerOn, rotateAroundTarget -> 9089 (pending ones of the
//                              window cancelled first: one per observer per frame)
//   drawn in a frame by any of its cameras      -> 9091, once per frame, batch
//   setContentSize, setPosition                 -> 9098 (no scope, object = window)
// setZoom and setZoomRatio announce nothing. Zoom factors and ratios that are
// not finite positive numbers are ignored.
//
// Overlay nodes are not retained and are children only while the window is
// drawn (added before its children are visited, removed after without
// cleanup, so they keep their observers and content). Scene nodes are
// children; neither list retains: remove a node before destroying it.
//
// Coordinates: screen points are in the scene's space (origin bottom-left);
// window points in the window's own space; world points in the scene
// cameras' world.
//
// Owner: the scene graph (the derived classes' create autoreleases). Main loop
// only.
//
// Notification ids written by number above and below: 9089 `CMD_CAMERA_CHANGED`,
// 9091 `CMD_WINDOW_VISITED`, 9098 `CMD_VIEWER_CHANGED`.
#pragma once

#include "isCamera.h"
#include "isNodeObject.h"

#include "NSLayout.h"

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

class isNodeSprite;

class isRenderWindowBase : public NSUI::NSLayout, public isNodeObject
{
public:
    static constexpr int kCameraStateFloats = isCameraState::kFloats;
    static constexpr float kFieldOfView = 60.0f;
    static constexpr float kNearPlane = 100.0f;
    static constexpr float kFarPlane = 5000.0f;
    static constexpr const char* kBlackBackground = "UIRes/black22.png";
    static constexpr const char* kWhiteBackground = "UIRes/white22.png";

    bool init() override;

    using cocos2d::Node::setPosition;
    void setPosition(const cocos2d::Vec2& position) override;
    void setContentSize(const cocos2d::Size& size) override;
    // Does not hide the window: puts its background in front of the scene
    // (false) or behind it (true).
    void setVisible(bool visible) override;
    void setParent(cocos2d::Node* parent) override;
    void onEnter() override;
    void cleanup() override;
    void visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags) override;
    bool isVisitableByVisitingCamera() const override;

    virtual void addSceneNode(cocos2d::Node* node);
    virtual void removeSceneNode(cocos2d::Node* node);
    virtual void addOverlayNode(cocos2d::Node* node);
    virtual void clearOverlayNodes();
    virtual void removeOverlayNode(cocos2d::Node* node);
    virtual void setCameraPosition(const cocos2d::Vec3& eye);
    virtual void setCameraLookAt(const cocos2d::Vec3& target, const cocos2d::Vec3& up);
    // The scene camera's isCameraState as its array (isCameraState::toFloats).
    virtual void getCameraState(float out[kCameraStateFloats]);
    // The world point on the focal plane under a screen point; the base has
    // none (false), so only the viewers pan.
    virtual bool windowToFocalPlane(const cocos2d::Vec2& screenPoint, cocos2d::Vec3& worldPoint);
    virtual void getPickRay(const cocos2d::Vec2& screenPoint, cocos2d::Vec3& origin, cocos2d::Vec3& direction);
    virtual bool checkViewState() { return true; }
    virtual void postOrientationLabels() {}

    cocos2d::Vec3 getCameraTarget() const;
    void getCameraLookAt(cocos2d::Vec3& target, cocos2d::Vec3& up) const;
    // Both cameras aimed from where they stand; the edge letters follow.
    void setCameraTarget(const cocos2d::Vec3& target);
    // Window point with y upward.
    void worldToWindow(const cocos2d::Vec3& world, cocos2d::Vec2& window) const;
    // Orthographic scene camera only.
    void setZoom(float scale);
    void zoomBy(float factor);
    void panBy(float dx, float dy);
    // point is moved onto the focal plane first (written back).
    void centerOn(cocos2d::Vec3& point);
    // Radians; the eye orbits the target about the camera's vertical axis.
    void rotateAroundTarget(float angle);
    void setZoomRatio(float ratio);
    float getZoomRatio() const;
    void updateBackground();
    void setWhiteBackground(bool white);

    void setZoomReference(float reference) { _zoomReference = reference; }
    float getZoomReference() const { return _zoomReference; }
    isCamera* getSceneCamera() const { return _sceneCamera; }
    isCamera* getOverlayCamera() const { return _overlayCamera; }
    isNodeSprite* getBackground() const { return _background; }
    bool isContentVisible() const { return _contentVisible; }
    bool isWhiteBackground() const { return _whiteBackground; }
    const std::vector<cocos2d::Node*>& getSceneNodes() const { return _sceneNodes; }
    const std::vector<cocos2d::Node*>& getOverlayNodes() const { return _overlayNodes; }
    // The additional projection last given to both cameras.
    const cocos2d::Mat4& getPaneProjection() const { return _paneProjection; }

protected:
    isRenderWindowBase() = default;
    ~isRenderWindowBase() override = default;

    void onBeforeVisit() override;
    void onAfterVisit() override;
    // 9089 `CMD_CAMERA_CHANGED` after the window's pending ones are cancelled.
    void announceCameraChange();
    void postViewerChanged();

    std::vector<cocos2d::Node*> _sceneNodes;   // not retained: children of the window
    std::vector<cocos2d::Node*> _overlayNodes; // not retained; children only while drawn
    float _zoomReference = 1.0f;
    isCamera* _sceneCamera = nullptr;   // a child
    isCamera* _overlayCamera = nullptr; // a child
    uint32_t _lastVisitFrame = 0;
    bool _visitAnnounced = false;
    isNodeSprite* _background = nullptr; // a scene node
    bool _whiteBackground = false;
    bool _contentVisible = true;
    cocos2d::Mat4 _paneProjection;

private:
    void takeFreeFlag(isCamera* camera, const std::vector<cocos2d::Node*>& nodes);
};

} // namespace isImageSDK
