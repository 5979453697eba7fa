// The image pane's viewer commands. Group rules (the group is the render
// window's linked window, the viewer that holds this pane):
//   G  a group is set and the sender is not the group -> posted on to the
//      group (sender the pane) and nothing more; otherwise it runs here
//   V  as G, but only for volume data; a series runs here in any case
//   L  no group -> nothing; from the group -> runs; else as the id says
//   N  no group test
//
//   id                                             rule     queue  effect
//   9001 `CMD_SLICE_NEXT`, 9002 `CMD_SLICE_PRIOR`  G        batch  next / previous slice
//   9003 `CMD_RESET_VIEW`                          G        frame  middle slice, plane and camera reset
//   9006 `CMD_SET_RESLICE_MODE`                    G        frame  slab combine mode = intValue
//   9007 `CMD_SLAB_THICKNESS_ADD`                  G        frame  slab thickness += floatValue
//   9008 `CMD_ROTATE_PLANE`                        G        frame  plane turned by floatValue degrees about its y axis
//   9010 `CMD_VIEW_AXIAL`,
//   9011 `CMD_VIEW_SAGITTAL`                       G        frame  axial / sagittal plane (unless shown already)
//   9012 `CMD_VIEW_CORONAL`                        G        frame  coronal plane
//   9016 `CMD_VIEW_OBLIQUE`                        G        frame  the volume's first axis plane
//   9017 `CMD_VIEW_9017`                           G        frame  9089 `CMD_CAMERA_CHANGED` to the watchers, camera
//                                                                  refitted
//   9022 `CMD_WL_DEFAULT`                          G        frame  the data's default window
//   9023 `CMD_WL_EDIT`                             forward  frame  posted on to the group; nothing without one
//   9026 `CMD_OPACITY_LINEAR`,
//   9027 `CMD_OPACITY_LOG`,
//   9028 `CMD_OPACITY_LOG_INV`                     G        frame  linear, log, inverse-log grey curve
//   9029 `CMD_WL_PRESET`                           G        frame  window "ww", "wl"
//   9030 `CMD_SET_CLUT`                            N               colour table named by the text
//   9034 `CMD_TOOL_SELECT`, 9035 `CMD_TOOL_WL`,
//   9036 `CMD_TOOL_ZOOM`, 9037 `CMD_TOOL_MOVE`,
//   9039 `CMD_TOOL_LOCATE`                         G        frame  interactor mode (isInteractorImage::Mode) kSelect 0,
//                                                                  kWindowLevel 4, kZoom 6, kPan 5, kLocate 7
//   9040 `CMD_ROI_LINE`, 9041 `CMD_ROI_POINT`,
//   9042 `CMD_ROI_ANGLE`, 9043 `CMD_ROI_CIRCLE`,
//   9044 `CMD_ROI_POLYGON`                         G        frame  cross lines hidden; measurement mode kLine 9, kPoint
//                                                                  10, kAngle 11, kCircle 12, kPolygon 13
//   9045 `CMD_ROI_REMOVE`                          N               the measurement being drawn is let go
//   9058 `CMD_DCM_HIDE_PRIVATE`,
//   9059 `CMD_DCM_SHOW_FULL`                       N               fewer / all corner texts, rebuilt at the next draw
//   9061 `CMD_PAN_BY`                              V        batch  pan by "x", "y"
//   9062 `CMD_ZOOM_BY`                             special  batch  zoom by floatValue, the cursor kept inside the
//                                                                  margin
//   9063 `CMD_ZOOM_PINCH`                          V        batch  zoom by floatValue
//   9064 `CMD_WL_BY_DRAG`                          G        batch  window dragged by "ww", "wl"; by way of the browser
//                                                                  and back to this pane alone, the road 9067
//                                                                  `CMD_WL_SYNC` takes at the drag's end, so that the
//                                                                  end comes after every step
//   9065 `CMD_PAN_TO`                              L        frame  pan by "x", "y"; a volume pane passes it up
//   9066 `CMD_ZOOM_TO`                             L        frame  zoom synchronisation (volumes only)
//   9067 `CMD_WL_SYNC`                             L        frame  window synchronisation
//   9068 `CMD_ROI_CHANGED`                         special  batch  recentre on the cursor point near an edge
//   9085 `CMD_CURSOR_POSITION`                     special  batch  cursor point "x", "y", "z"
//   9086 `CMD_CURSOR_POINT_SET`                    N               cursor point projected onto the slice
//   9088 `CMD_CROSSLINE_UPDATE`                    G        frame  the cross-line corner mark
//   9096 `CMD_WINDOW_TOUCHED`                      special  batch  passed up to the group, 9097 `CMD_VIEWER_ACTIVATED`
//                                                                  announces the pane
//   9100 `CMD_MAXIMIZE_VIEWER`                     N               maximise or restore (uintValue = the pane's id);
//                                                                  isPaneParking
//   9102 `CMD_FAVORITE_VIEWER`                     N               favourite record (uintValue = the pane's id, 0 any)
// Every other id (9009 among them) goes to the render window's handler.
#include "isViewerImage.h"

#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isActorROI.h"
#include "isActorCrossLine.h"
#include "isCamera.h"
#include "isGeometry.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isInteractorImage.h"
#include "isNodeImage.h"
#include "isSliceInfo.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace isImageSDK {

using cocos2d::Mat4;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr bool kBatch = NSUI::kBatchQueue;
constexpr bool kFrame = NSUI::kFrameQueue;
constexpr float kPi = 3.14159265358979f;
constexpr float kZoomSyncTolerance = 0.01f;
constexpr float kFocalTolerance = 0.1f;

std::string fixed6(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

std::string integer(int value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%i", value);
    return text;
}

Vec3 pointOf(const std::string& json)
{
    return Vec3(NSUI::UIJson::getFloat(json, "x", 0.0f), NSUI::UIJson::getFloat(json, "y", 0.0f),
                NSUI::UIJson::getFloat(json, "z", 0.0f));
}

Vec3 column(const Mat4& m, int c)
{
    return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]);
}

Mat4 frameOf(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin)
{
    Mat4 m = Mat4::IDENTITY;
    const Vec3 columns[4] = {x, y, z, origin};
    for (int c = 0; c < 4; ++c) {
        m.m[c * 4] = columns[c].x;
        m.m[c * 4 + 1] = columns[c].y;
        m.m[c * 4 + 2] = columns[c].z;
    }
    return m;
}

} // namespace

bool isViewerImage::isGroupSender(cocos2d::Ref* sender) const
{
    return _linkedWindow != nullptr && sender == static_cast<cocos2d::Ref*>(_linkedWindow);
}

bool isViewerImage::forwardToGroup(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender,
                                   bool batch)
{
    if (_linkedWindow == nullptr || isGroupSender(sender)) {
        return false;
    }
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, id, data, _linkedWindow, batch);
    return true;
}

bool isViewerImage::forwardVolumeToGroup(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender,
                                         bool batch)
{
    return isVolumeData() && forwardToGroup(id, data, sender, batch);
}

void isViewerImage::setToolMode(int mode)
{
    if (isInteractorImage* interactor = getImageInteractor()) {
        interactor->setInteractionMode(mode);
    }
}

void isViewerImage::onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    const std::string noText;
    const std::string& text = data != nullptr ? data->getStringValue() : noText;
    isActorManager* manager = getManager();
    switch (id) {
    case NSUI::CMD_SLICE_NEXT:
    case NSUI::CMD_SLICE_PRIOR:
        if (!forwardToGroup(id, data, sender, kBatch) && _imageActor != nullptr) {
            setSliceIndex(_imageActor->getSliceIndex() + (id == NSUI::CMD_SLICE_NEXT ? 1 : -1), false);
        }
        return;
    case NSUI::CMD_RESET_VIEW:
        if (!forwardToGroup(id, data, sender, kFrame)) {
            resetView();
        }
        return;
    case NSUI::CMD_SET_RESLICE_MODE:
        if (!forwardToGroup(id, data, sender, kFrame) && data != nullptr && _imageActor != nullptr &&
            _imageActor->getImageData() != nullptr) {
            _imageActor->setResliceMode(data->getIntValue());
        }
        return;
    case NSUI::CMD_SLAB_THICKNESS_ADD:
        if (!forwardToGroup(id, data, sender, kFrame) && data != nullptr && _imageActor != nullptr) {
            _imageActor->setSlabThickness(std::max(0.0f, _imageActor->getSlabThickness() + data->getFloatValue()));
        }
        return;
    case NSUI::CMD_ROTATE_PLANE:
        if (!forwardToGroup(id, data, sender, kFrame) && data != nullptr) {
            rotatePlane(data->getFloatValue());
        }
        return;
    case NSUI::CMD_VIEW_AXIAL:
    case NSUI::CMD_VIEW_SAGITTAL: {
        if (forwardToGroup(id, data, sender, kFrame) || _imageActor == nullptr) {
            return;
        }
        const bool axial = id == NSUI::CMD_VIEW_AXIAL;
        if (isTurnedFrom(axial ? VIEWER_TYPE_AXIAL : VIEWER_TYPE_SAGITTAL)) {
            restoreStoredPlane();
        } else if (_viewerType != (axial ? VIEWER_TYPE_AXIAL : VIEWER_TYPE_SAGITTAL)) {
            setPlaneOrientation(getPlaneIndex(axial ? 0 : 1));
        }
        return;
    }
    case NSUI::CMD_VIEW_CORONAL:
        if (!forwardToGroup(id, data, sender, kFrame)) {
            showCoronal();
        }
        return;
    case NSUI::CMD_VIEW_OBLIQUE:
        if (!forwardToGroup(id, data, sender, kFrame) && _viewerType != VIEWER_TYPE_ORIGINAL) {
            setPlaneOrientation(0);
        }
        return;
    case NSUI::CMD_VIEW_9017:
        if (!forwardToGroup(id, data, sender, kFrame)) {
            postCameraChanged();
        }
        return;
    case NSUI::CMD_WL_DEFAULT:
        if (!forwardToGroup(id, data, sender, kFrame) && _imageData != nullptr && _imageActor != nullptr) {
            _imageData->updateGeometry();
            if (_imageData->peekSliceCount() > 0) {
                const isSliceInfo* first = _imageData->peekSlice(0);
                _imageActor->setWindow(first->windowWidth, first->windowCenter);
            }
        }
        return;
    case NSUI::CMD_WL_EDIT:
        if (_linkedWindow != nullptr) {
            NSUI::NSNotificationCenter::getInstance()->postNotification(this, id, data, _linkedWindow, kFrame);
        }
        return;
    case NSUI::CMD_OPACITY_LINEAR:
    case NSUI::CMD_OPACITY_LOG:
    case NSUI::CMD_OPACITY_LOG_INV:
        if (!forwardToGroup(id, data, sender, kFrame) && _imageActor != nullptr) {
            _imageActor->setClutCurve(static_cast<isClut::Curve>(id - NSUI::CMD_OPACITY_LINEAR));
        }
        return;
    case NSUI::CMD_WL_PRESET:
        if (!forwardToGroup(id, data, sender, kFrame) && data != nullptr && _imageData != nullptr &&
            _imageActor != nullptr) {
            _imageActor->setWindow(NSUI::UIJson::getFloat(text, "ww", 0.0f), NSUI::UIJson::getFloat(text, "wl", 0.0f));
        }
        return;
    case NSUI::CMD_SET_CLUT:
        if (data != nullptr && _imageData != nullptr) {
            setColorTable(text);
        }
        return;
    case NSUI::CMD_TOOL_SELECT:
    case NSUI::CMD_TOOL_WL:
    case NSUI::CMD_TOOL_ZOOM:
    case NSUI::CMD_TOOL_MOVE:
    case NSUI::CMD_TOOL_LOCATE: {
        if (forwardToGroup(id, data, sender, kFrame)) {
            return;
        }
        const int mode = id == NSUI::CMD_TOOL_SELECT ? isInteractorImage::kSelect
                         : id == NSUI::CMD_TOOL_WL   ? isInteractorImage::kWindowLevel
                         : id == NSUI::CMD_TOOL_ZOOM ? isInteractorImage::kZoom
                         : id == NSUI::CMD_TOOL_MOVE ? isInteractorImage::kPan
                                                     : isInteractorImage::kLocate;
        setToolMode(mode);
        return;
    }
    case NSUI::CMD_ROI_LINE:
    case NSUI::CMD_ROI_POINT:
    case NSUI::CMD_ROI_ANGLE:
    case NSUI::CMD_ROI_CIRCLE:
    case NSUI::CMD_ROI_POLYGON:
        if (!forwardToGroup(id, data, sender, kFrame)) {
            setToolCursorVisible(false);
            setToolMode(isInteractorImage::kLine + int(id - NSUI::CMD_ROI_LINE));
        }
        return;
    case NSUI::CMD_ROI_REMOVE:
        // The measurement layer removes its own; the pane lets go of the one
        // being drawn in any case.
        if (isActorROI* layer = manager != nullptr && data != nullptr ? manager->getROILayer() : nullptr) {
            layer->removeROIByDataId(data->getUintValue());
        }
        if (isInteractorImage* interactor = getImageInteractor()) {
            interactor->releaseCurrentROI();
        }
        return;
    case NSUI::CMD_DCM_HIDE_PRIVATE:
    case NSUI::CMD_DCM_SHOW_FULL: {
        const bool full = id == NSUI::CMD_DCM_SHOW_FULL;
        if (_fullInformation != full) {
            _fullInformation = full;
            if (manager != nullptr) {
                manager->releaseOverlayActor();
            }
            _overlayDirty = true;
            setNeedsRedraw(); // the overlay is rebuilt at the next visit
        }
        return;
    }
    case NSUI::CMD_PAN_BY:
        if (!forwardVolumeToGroup(id, data, sender, kBatch) && data != nullptr) {
            panBy(NSUI::UIJson::getFloat(text, "x", 0.0f), NSUI::UIJson::getFloat(text, "y", 0.0f));
        }
        return;
    case NSUI::CMD_ZOOM_BY:
        zoomByFollowing(data, sender);
        return;
    case NSUI::CMD_ZOOM_PINCH:
        if (!forwardVolumeToGroup(id, data, sender, kBatch) && data != nullptr) {
            zoomBy(data->getFloatValue());
        }
        return;
    case NSUI::CMD_WL_BY_DRAG:
        if (!forwardToGroup(id, data, sender, kBatch) && data != nullptr && _imageActor != nullptr) {
            _imageActor->adjustWindow(NSUI::UIJson::getFloat(text, "ww", 0.0f),
                                      NSUI::UIJson::getFloat(text, "wl", 0.0f));
        }
        return;
    case NSUI::CMD_PAN_TO:
        if (_linkedWindow == nullptr || data == nullptr) {
            return;
        }
        if (isGroupSender(sender)) {
            panBy(NSUI::UIJson::getFloat(text, "x", 0.0f), NSUI::UIJson::getFloat(text, "y", 0.0f));
        } else if (isVolumeData()) {
            NSUI::NSNotificationCenter::getInstance()->postNotification(this, id, data, _linkedWindow, kFrame);
        }
        return;
    case NSUI::CMD_ZOOM_TO:
        zoomSync(data, sender);
        return;
    case NSUI::CMD_WL_SYNC:
        windowLevelSync(data, sender);
        return;
    case NSUI::CMD_ROI_CHANGED:
        if (_linkedWindow != nullptr && !isGroupSender(sender)) {
            forwardVolumeToGroup(id, data, sender, kBatch);
        } else {
            recentre();
        }
        return;
    case NSUI::CMD_CURSOR_POSITION:
        cursorPosition(data, sender);
        return;
    case NSUI::CMD_CURSOR_POINT_SET:
        if (data != nullptr && _imageActor != nullptr) {
            if (isSliceInfo* slice = _imageActor->getSliceInfo()) {
                const Vec3 point = pointOf(text);
                const Vec3 position = slice->getPosition();
                Vec3 normal = slice->getNormal();
                Vec3 projected;
                projectPointOnPlane(point.x, point.y, point.z, position.x, position.y, position.z, normal.x,
                                    normal.y, normal.z, projected.x, projected.y, projected.z);
                setPlaneCentre(projected);
                postPlaneMatrix();
            }
        }
        return;
    case NSUI::CMD_CROSSLINE_UPDATE:
        if (!forwardToGroup(id, data, sender, kFrame) && manager != nullptr) {
            manager->showCrossLineCornerMark();
        }
        return;
    case NSUI::CMD_WINDOW_TOUCHED:
        // Handled here so that two linked panes never bounce it between them.
        if (_linkedWindow != nullptr) {
            auto* centre = NSUI::NSNotificationCenter::getInstance();
            centre->postNotification(this, id, data, _linkedWindow, kBatch);
            auto* activated = new NSUI::NSNotificationData();
            activated->setObject(this);
            centre->postNotification(this, NSUI::CMD_VIEWER_ACTIVATED, activated, nullptr, kFrame);
            activated->release();
        }
        return;
    case NSUI::CMD_MAXIMIZE_VIEWER:
        if (data != nullptr) {
            maximise(data);
        }
        return;
    case NSUI::CMD_FAVORITE_VIEWER:
        if (data != nullptr) {
            favouriteRecord(data);
        }
        return;
    default:
        isRenderWindow::onCommand(id, data, sender);
        return;
    }
}

void isViewerImage::resetView()
{
    if (_imageActor == nullptr) {
        return;
    }
    if (_imageActor->getImageData() != nullptr && _imageActor->isPlaneMode()) {
        _imageActor->setSliceIndex(std::max(0, getSliceCount() / 2));
    }
    isSliceInfo* slice = _imageActor->getSliceInfo();
    if (slice == nullptr) {
        return;
    }
    if (isVolumeData()) {
        const Vec3 centre = getPlaneCentre();
        const Vec3 position = slice->getPosition();
        const Vec3 normal = slice->getNormal();
        Vec3 projected;
        projectPointOnPlane(centre.x, centre.y, centre.z, position.x, position.y, position.z, normal.x, normal.y,
                            normal.z, projected.x, projected.y, projected.z);
        setPlaneCentre(projected);
        postPlaneMatrix();
    } else {
        fitToSlice(*slice);
    }
}

void isViewerImage::rotatePlane(float degrees)
{
    isActorManager* manager = getManager();
    if (_imageActor == nullptr || manager == nullptr || manager->getWindow() == nullptr) {
        return;
    }
    isActorCrossLine* crossLine = manager->getCrossLineActor();
    const bool linesShown = crossLine != nullptr && crossLine->isLinesShown();
    const bool crossSection = _viewerType >= VIEWER_TYPE_AXIAL && _viewerType <= VIEWER_TYPE_CORONAL;
    if (!linesShown && !crossSection) {
        return;
    }
    if (!_planeTurned) {
        _turnedFromType = _viewerType;
        _turnedFromSlice = _imageActor->getSliceIndex();
    }
    if (_planeTurned && std::fabs(_turnedDegrees + degrees) <= kTurnToleranceDegrees) {
        // Turned all the way back: the plane's own slices again.
        restoreStoredPlane();
        return;
    }
    // Turned before the camera moves: the edge letters name the new view.
    _turnedDegrees += degrees;
    _planeTurned = std::fabs(_turnedDegrees) > kTurnToleranceDegrees;
    turnPlane(degrees);
    manager->showCrossLineLine();
    postPlaneMatrix();
    if (!linesShown) {
        _viewerType = VIEWER_TYPE_PLANE4;
    }
    // The pane keeps its place among the planes but shows an oblique cut
    // until a view button brings the stored plane back.
    postPlaneName(planeName(_planeTurned ? VIEWER_TYPE_PLANE4 : _viewerType));
}

void isViewerImage::turnPlane(float degrees)
{
    const float radians = degrees / 180.0f * kPi;
    const isCameraState state = getSceneCamera()->getState();
    const Vec3 normal = column(_planeMatrix, 2);
    const Vec3 centre = getPlaneCentre();
    Vec3 p = state.target;
    if (!normal.isZero()) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        intersectLinePlane(state.target.x, state.target.y, state.target.z, normal.x, normal.y, normal.z, normal.x,
                           normal.y, normal.z, double(normal.dot(centre)), x, y, z);
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            p.set(float(x), float(y), float(z));
        }
    }
    // The camera's pose relative to the plane, carried with it.
    const Mat4 cameraFrame = frameOf(state.right, -state.up, state.viewDirection, p);
    Mat4 planeInverse = _planeMatrix;
    planeInverse.inverse();
    const Mat4 relative = planeInverse * cameraFrame;
    rotateMatrixY(_planeMatrix, radians);
    if (_imageActor->getImageData() != nullptr) {
        _imageActor->setObliqueMatrix(_planeMatrix);
    }
    const Mat4 moved = _planeMatrix * relative;
    const Vec3 target = column(moved, 3);
    const Vec3 eye = target - column(moved, 2) * state.targetDistance;
    const Vec3 up = -column(moved, 1);
    placeCamera(eye, target, up);
}

void isViewerImage::restoreStoredPlane()
{
    if (!_planeTurned || _imageActor == nullptr) {
        return;
    }
    // Every turn is about the plane's own y axis: one turn back by their sum
    // gives the stored plane and camera. The slice is the one shown before
    // the turn, not the one nearest the centre: the centre may lie between
    // two slices, or have been moved by another pane meanwhile.
    const int orientation = _imageActor->getOrientation();
    const float back = -_turnedDegrees;
    _turnedDegrees = 0.0f;
    _planeTurned = false;
    turnPlane(back);
    _viewerType = _turnedFromType;
    _imageActor->setOrientation(orientation);
    setSliceIndex(_turnedFromSlice, false);
    postPlaneName(planeName(_viewerType));
}

void isViewerImage::zoomByFollowing(NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    if (data == nullptr) {
        return;
    }
    const float factor = data->getFloatValue();
    if (_linkedWindow != nullptr && !isGroupSender(sender)) {
        if (_imageData == nullptr) {
            zoomBy(factor);
        } else {
            NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_ZOOM_BY, data, _linkedWindow,
                                                                        kBatch);
        }
        return;
    }
    zoomBy(factor);
    if (factor > 0.0f && _imageData != nullptr && data->getIntValue() != 1) {
        Vec2 p;
        worldToWindow(getPlaneCentre(), p);
        const float width = getContentSize().width;
        const float height = getContentSize().height;
        if (p.x >= 0.0f && p.x <= width && p.y >= 0.0f && p.y <= height) {
            panIntoMargin(p);
        }
    }
    if (factor > 1.0f) {
        _zoomFollowMargin = std::min(_zoomFollowMargin * factor, kMarginMax);
    } else {
        _zoomFollowMargin = kMarginMin;
    }
}

void isViewerImage::zoomSync(NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    if (_linkedWindow == nullptr || data == nullptr || !isVolumeData()) {
        return;
    }
    const Vec3 target = getCameraTarget();
    Vec2 targetPoint;
    Vec2 cursorPoint;
    worldToWindow(target, targetPoint);
    if (!isGroupSender(sender)) {
        // The pane where the user zoomed tells its peers where it looks.
        worldToWindow(getPlaneCentre(), cursorPoint);
        std::string json = data->getStringValue();
        NSUI::UIJson::setString(json, "focal2center", fixed6(targetPoint.distance(cursorPoint)));
        NSUI::UIJson::setString(json, "focal_x", fixed6(target.x));
        NSUI::UIJson::setString(json, "focal_y", fixed6(target.y));
        NSUI::UIJson::setString(json, "focal_z", fixed6(target.z));
        NSUI::UIJson::setString(json, "validFocal", integer(1));
        NSUI::UIJson::setString(json, "zoomRatio", fixed6(getZoomRatio()));
        auto* forwarded = new NSUI::NSNotificationData();
        forwarded->setStringValue(json);
        forwarded->setFloatValue(data->getFloatValue());
        forwarded->setIntValue(data->getIntValue());
        forwarded->setUintValue(data->getUintValue());
        NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_ZOOM_TO, forwarded,
                                                                    _linkedWindow, kFrame);
        forwarded->release();
        return;
    }
    const std::string& json = data->getStringValue();
    const float ratio = NSUI::UIJson::getFloat(json, "zoomRatio", 0.0f);
    const float factor = data->getFloatValue();
    const float current = getZoomRatio();
    const bool there = (factor > 1.0f && current > ratio + kZoomSyncTolerance) ||
                       (factor < 1.0f && current < ratio - kZoomSyncTolerance);
    if (!there) {
        zoomBy(factor);
    }
    _zoomFollowMargin = kMarginMin;
    if (NSUI::UIJson::getInt(json, "validFocal", 0) == 1) {
        Vec3 focal(NSUI::UIJson::getFloat(json, "focal_x", 0.0f), NSUI::UIJson::getFloat(json, "focal_y", 0.0f),
                   NSUI::UIJson::getFloat(json, "focal_z", 0.0f));
        centerOn(focal);
        return;
    }
    Vec3 cursor = getPlaneCentre();
    getSceneCamera()->projectToFocalPlane(cursor, cursor);
    worldToWindow(getCameraTarget(), targetPoint);
    worldToWindow(cursor, cursorPoint);
    const float c = targetPoint.distance(cursorPoint);
    const float g = NSUI::UIJson::getFloat(json, "focal2center", 0.0f);
    if (std::fabs(c - g) > kFocalTolerance && c > kFocalTolerance && c > g) {
        const Vec2 step = (cursorPoint - targetPoint) * ((c - g) / c);
        panBy(step.x, -step.y);
    }
}

void isViewerImage::windowLevelSync(NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    if (_linkedWindow == nullptr || _imageActor == nullptr) {
        return;
    }
    // The end of a drag carries nothing. It goes to the group by the road the
    // drag's steps took (9064), so it comes back after the last of them has
    // been applied; then the pane sends the window they made.
    if (!isGroupSender(sender)) {
        forwardToGroup(NSUI::CMD_WL_SYNC, nullptr, sender, kBatch);
        return;
    }
    if (data != nullptr) {
        _imageActor->setWindow(NSUI::UIJson::getFloat(data->getStringValue(), "ww", 0.0f),
                               NSUI::UIJson::getFloat(data->getStringValue(), "wl", 0.0f));
        return;
    }
    isClut* clut = _imageActor->getClut();
    if (clut == nullptr) {
        return;
    }
    std::string json;
    NSUI::UIJson::setString(json, "ww", integer(int(clut->getWindowWidth())));
    NSUI::UIJson::setString(json, "wl", integer(int(clut->getWindowCentre())));
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(this, NSUI::CMD_WL_SYNC, json, _linkedWindow,
                                                                      kFrame);
}

void isViewerImage::recentre()
{
    _zoomFollowMargin = kMarginMin;
    const float width = getContentSize().width;
    const float height = getContentSize().height;
    const float edge = kMarginMin * std::min(width, height);
    Vec3 cursor = getPlaneCentre();
    Vec2 p;
    worldToWindow(cursor, p);
    if (p.x < edge || p.x > width - edge || p.y < edge || p.y > height - edge) {
        centerOn(cursor);
    }
}

void isViewerImage::cursorPosition(NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    if (data == nullptr) {
        return;
    }
    const Vec3 point = pointOf(data->getStringValue());
    if (_linkedWindow != nullptr && !isGroupSender(sender)) {
        forwardVolumeToGroup(NSUI::CMD_CURSOR_POSITION, data, sender, kBatch);
    } else if (_imageActor != nullptr) {
        _imageActor->setSliceFromPoint(point.x, point.y, point.z);
    }
    setPlaneCentre(point);
    postPlaneMatrix();
}

void isViewerImage::maximise(NSUI::NSNotificationData* data)
{
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    isActorManager* manager = getManager();
    if (data->getUintValue() != getRefID()) {
        if (_parking.isAway()) {
            _parking.restore(*this);
            if (manager != nullptr && manager->getWindow() != nullptr) {
                manager->getOverlayActor()->relayout();
            }
        } else {
            _parking.park(*this);
        }
        return;
    }
    // A new size refits the camera: the view is put back as it was.
    const isCameraState state = getSceneCamera()->getState();
    if (_parking.isAway()) {
        _parking.restore(*this);
    } else {
        // The viewer's origin, seen from the browser that holds the pane.
        const Vec2 origin = getParent() != nullptr ? -getParent()->getPosition() : Vec2::ZERO;
        _parking.maximiseTo(*this, origin, isPaneParking::areaOf(data->getStringValue()));
        if (manager != nullptr) {
            manager->setCrossLineFrameVisible(false);
        }
    }
    placeCamera(state.eye, state.target, state.up);
    setZoom(state.zoom);
    updateBackground();
    if (manager != nullptr && manager->getWindow() != nullptr) {
        manager->getOverlayActor()->relayout();
    }
    centre->postIntNotification(this, NSUI::CMD_MAXIMIZE_STATE, isMaximised() ? 1 : 0, nullptr, kFrame);
}

void isViewerImage::favouriteRecord(NSUI::NSNotificationData* data)
{
    const unsigned int asked = data->getUintValue();
    if ((asked != 0 && asked != getRefID()) || _imageActor == nullptr) {
        return;
    }
    // The first pane to answer claims the request; the others see its id.
    data->setUintValue(getRefID());
    isSliceInfo* slice = _imageActor->getCurrentSlice();
    if (slice == nullptr) {
        return;
    }
    auto* copy = new isSliceInfo();
    copySliceRecord(*slice, *copy);
    const int frame = _imageActor->getImageNode() != nullptr ? _imageActor->getImageNode()->getFrameIndex() : 0;
    const size_t frameBytes = size_t(std::max(0, slice->width)) * size_t(std::max(0, slice->height)) *
                              bytesPerSample(slice->pixelType);
    const unsigned char* pixels = slice->getLoadedPixels();
    if (frame >= 1 && frame < slice->frameCount && pixels != nullptr && copy->pixels != nullptr) {
        std::memcpy(copy->pixels, pixels + size_t(frame) * frameBytes, frameBytes);
    }
    auto* request = new NSUI::NSNotificationData();
    request->setUserData(copy);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_REQUEST, request, nullptr,
                                                                kFrame);
    request->release();
}

} // namespace isImageSDK
