/*
 * Binds a volume to the actor that the window's manager supplies, picks its rendering mode and
 * places the cameras. Once an actor is held, a changed volume flows through the base window, the
 * actor, the mode choice and finally a standard view, which is worked out from the image axes and
 * the patient letters. The scene and overlay cameras are moved together so that the labels stay in
 * step with the volume. Window, mode and colour changes need the actor, so callers bind data
 * before setting a window or a colour table, while a mode may be chosen earlier and is kept in the
 * viewer type.
 */
#include "isViewerVR.h"

#include "isActorManager.h"
#include "isActorVR.h"
#include "isCamera.h"
#include "isClut.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isInteractorTrackVR.h"
#include "isOrientationLabels.h"
#include "isRadiologicalView.h"
#include "isSliceInfo.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "base/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace isImageSDK {

using cocos2d::Mat4;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr size_t kMinTableName = 2;
// Angles (radians) between an axis and the up vector that count as square.
constexpr float kSquareLow = 1.5f;
// A right angle is 1.5708 radians, so the band accepts about 85.9 to 90.5 degrees.
constexpr float kSquareHigh = 1.58f;

// The matrix is stored by columns: column 2 starts at element 8. Columns 0 to 2 are the directions
// of the image axes in world space.
Vec3 column(const Mat4& m, int c)
{
    return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]);
}

// A zero vector comes back as zero, which setOrientation tests for before it moves a camera.
Vec3 normalised(Vec3 v)
{
    if (v.lengthSquared() > 0.0f) {
        v.normalize();
    }
    return v;
}

float angleBetween(const Vec3& a, const Vec3& b)
{
    const float lengths = a.length() * b.length();
    // Written as a negated test so that a NaN length also ends here and gives 0.
    if (!(lengths > 0.0f)) {
        return 0.0f;
    }
    // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN; the
    // clamp prevents that.
    return std::acos(std::clamp(a.dot(b) / lengths, -1.0f, 1.0f));
}

// Anatomical plane of a standard view: 0 axial (1, 2), 2 coronal (3, 4),
// 1 sagittal (5, 6), as the render window's getPlaneIndex counts kinds.
int planeKindOf(int code)
{
    if (code <= 2) {
        return 0;
    }
    return code <= 4 ? 2 : 1;
}

} // namespace

// The caller gets an autoreleased viewer and must retain it, or add it to a parent, to keep it
// past the current frame.
isViewerVR* isViewerVR::create()
{
    auto* viewer = new isViewerVR();
    if (!viewer->init()) {
        delete viewer;
        return nullptr;
    }
    viewer->autorelease();
    return viewer;
}

isViewerVR::~isViewerVR()
{
    // Still set only when cleanup has not run since the actor was taken; cleanup clears the
    // pointer, so the reference is not dropped twice.
    if (_vrActor != nullptr) {
        _vrActor->release();
    }
}

bool isViewerVR::init()
{
    if (!isRenderWindow::init()) {
        return false;
    }
    _frameCount = kFrameCount;
    _frameIndex = 0;
    return true;
}

void isViewerVR::registerCommandIds()
{
    static constexpr unsigned int kIds[] = {
        NSUI::CMD_WL_BY_DRAG, NSUI::CMD_WL_SYNC, NSUI::CMD_TOOL_ROTATE, NSUI::CMD_TOOL_WL,
        NSUI::CMD_PAN_BY,     NSUI::CMD_ZOOM_BY, NSUI::CMD_WINDOW_TOUCHED,
    };
    _commandIds.insert(_commandIds.end(), std::begin(kIds), std::end(kIds));
}

void isViewerVR::cleanup()
{
    // Playback stops before the actor is let go, so no later tick works on a pane that is being
    // taken down.
    _clock.stop();
    // The manager still holds the actor; it goes (and leaves the window)
    // when the window's cleanup releases the manager.
    if (_vrActor != nullptr) {
        _vrActor->release();
        _vrActor = nullptr;
    }
    isRenderWindow::cleanup();
    auto* data = new NSUI::NSNotificationData();
    // The closing notice names the viewer by its id and carries no sender, so the notice itself
    // gives receivers no pointer to this viewer.
    data->setUintValue(getRefID());
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_VIEWER_CLOSED, data, nullptr,
                                                                NSUI::kFrameQueue);
    data->release();
}

isActorManager* isViewerVR::getManager() const
{
    return dynamic_cast<isActorManager*>(_actorManager);
}

void isViewerVR::markRedraw()
{
    getSceneCamera()->setChangedForRenderer(true);
}

void isViewerVR::setImageData(isImageData* data)
{
    // Binding the same volume again keeps the current view, window and colours.
    if (data == _imageData) {
        return;
    }
    isRenderWindow::setImageData(data);
    if (_vrActor == nullptr) {
        isActorManager* manager = getManager();
        isActorVR* actor = manager != nullptr ? manager->getVRActor() : nullptr;
        if (actor == nullptr) {
            return;
        }
        // The pane holds its own reference beside the manager's, and later volumes reuse this
        // actor.
        actor->retain();
        _vrActor = actor;
    }
    _vrActor->setImageData(data);
    if (data != nullptr) {
        data->updateGeometry();
        const isSliceInfo* first = data->peekSliceCount() > 0 ? data->peekSlice(0) : nullptr;
        if (data->getPixelType() == IS_PIXEL_FLOAT32 && first != nullptr && first->modality == IS_MODALITY_PT) {
            unsigned char inverted[kColorTableBytes];
            for (int i = 0; i < isClut::kColorCount; ++i) {
                // A reversed grey ramp: entry 0 becomes 255 and entry 10 becomes 245 in all three
                // channels, so low values show light and high values dark.
                inverted[i * 3] = inverted[i * 3 + 1] = inverted[i * 3 + 2] = static_cast<unsigned char>(255 - i);
            }
            _vrActor->setColorTable(inverted);
        }
    }
    // A mode chosen before the data (the multi-pane viewer's switches) is
    // applied again now that the actor has chosen its own.
    if (_viewerType == VIEWER_TYPE_VR) {
        applyRenderMode();
    }
    // Only the overlay actor hears the letters, and new data released the
    // old one: made now, the first view's letters reach it.
    if (isActorManager* manager = getManager()) {
        manager->getOverlayActor();
    }
    // New data opens in the anterior view. This has to follow the actor's binding because the
    // camera fit needs the actor; with null data the call returns at once.
    setOrientation(3);
    if (!_vrActor->isVisible()) {
        _vrActor->setVisible(true);
    }
}

void isViewerVR::setWindowLevel(float width, float level)
{
    // A window set before the first volume is bound is dropped, not remembered, so the order of
    // the calls matters.
    if (_vrActor == nullptr) {
        return;
    }
    _vrActor->setWindow(width, level);
    markRedraw();
}

// The first slice alone decides for the whole volume; missing data, no slices or any other pixel
// type give compositing.
int isViewerVR::dataRenderMode()
{
    isImageData* data = _vrActor != nullptr ? _vrActor->getImageData() : nullptr;
    if (data == nullptr || data->getPixelType() != IS_PIXEL_FLOAT32 || data->peekSliceCount() == 0) {
        return kCompositeMode;
    }
    return data->peekSlice(0)->modality == IS_MODALITY_PT ? kMipMode : kCompositeMode;
}

void isViewerVR::applyRenderMode()
{
    if (_vrActor == nullptr) {
        return;
    }
    const int mode = _viewerType == VIEWER_TYPE_VR ? kMipMode : dataRenderMode();
    // Both renderers get the same mode, otherwise the picture would change character when one
    // takes over from the other.
    _vrActor->getRealtime().setRenderMode(mode);
    _vrActor->getBest().setRenderMode(mode);
    markRedraw();
}

void isViewerVR::setMode(int type)
{
    if (_viewerType == type) {
        return;
    }
    // The track-ball interactor derives from the image interactor: only a
    // dynamic_cast tells them apart.
    if (dynamic_cast<isInteractorTrackVR*>(_interactor) == nullptr) {
        // If creation fails the old interactor stays, yet the viewer type and rendering mode still
        // change.
        if (isInteractorTrackVR* interactor = isInteractorTrackVR::create()) {
            interactor->setRenderWindow(this);
            setInteractor(interactor);
        }
    }
    _viewerType = type;
    applyRenderMode();
}

void isViewerVR::setMode5()
{
    setMode(VIEWER_TYPE_VR_TRACKBALL);
}

void isViewerVR::setMode6()
{
    setMode(VIEWER_TYPE_VR);
}

void isViewerVR::setColorTableByName(const std::string& name)
{
    if (name.size() < kMinTableName) {
        return;
    }
    // The image pane's rule (R, G, B; the Perfusion table's swap) through a
    // scratch table; a table that cannot be read changes nothing.
    isClut* clut = isClut::create();
    if (clut == nullptr || !clut->loadColorTable(name)) {
        return;
    }
    unsigned char rgb[kColorTableBytes];
    clut->getColorTableRGB(rgb);
    if (_vrActor != nullptr) {
        _vrActor->setColorTable(rgb);
        markRedraw();
    }
}

void isViewerVR::setOrientation(int code)
{
    // An unknown code or missing data leaves both cameras as they were.
    if (_imageData == nullptr || code < 1 || code > 6) {
        return;
    }
    _imageData->updateGeometry();
    int dims[3];
    float spacing[3];
    _imageData->getDimensions(dims);
    _imageData->getSpacing(spacing);
    const Mat4 m = _imageData->getImageToWorld();
    // The result selects the image axis to look along: 0 means column 2, 1 means column 0 and 2
    // means column 1. The same number indexes the face table below.
    const int axis = getPlaneIndex(planeKindOf(code));
    // Half extents run between the centres of the outer voxels: 512 voxels at 0.5 spacing give 511
    // * 0.5 * 0.5 = 127.75.
    const float half[3] = {(dims[0] - 1) * 0.5f * spacing[0], (dims[1] - 1) * 0.5f * spacing[1],
                           (dims[2] - 1) * 0.5f * spacing[2]};
    Vec3 centre;
    m.transformPoint(Vec3(half[0], half[1], half[2]), &centre);

    Vec3 u = column(m, 0);
    Vec3 v = column(m, 1);
    Vec3 n = column(m, 2);
    if (axis == 1) {
        u = column(m, 2);
        v = column(m, 1);
        // The minus keeps n equal to u cross v, as in the other two cases, when the image axes are
        // right-handed.
        n = -column(m, 0);
    } else if (axis == 2) {
        u = column(m, 2);
        v = column(m, 0);
        n = column(m, 1);
    }
    // Each direction from the centre named by its own letter group; the
    // groups come as +u, +v, -u, -v.
    const Vec3 directions[4] = {u, v, -u, -v};
    char letters[kOrientationLabelCount];
    getOrientationLabels(_imageData->getPatientPosture(), _imageData->getPatientDirection(), u, v, letters);
    Vec3 view;
    Vec3 up;
    radiologicalView(directions, letters, n, -v, view, up);
    const Vec3 rawUp = up;
    view = normalised(view);
    up = normalised(up);
    if (view.isZero() || up.isZero()) {
        return;
    }
    // Eye, target and up at once on both cameras: the eye alone would aim
    // at the old target first.
    getSceneCamera()->moveTo(centre + view, centre, up);
    getOverlayCamera()->moveTo(centre + view, centre, up);

    // The face of the volume seen, its first extent along the up vector.
    static constexpr int kFaceAxes[3][2] = {{1, 0}, {1, 2}, {0, 2}};
    const int firstAxis = kFaceAxes[axis][0];
    const int secondAxis = kFaceAxes[axis][1];
    float e1 = half[firstAxis];
    float e2 = half[secondAxis];
    // Example: with axis 0 the first extent belongs to column 1. If up runs along column 0 the
    // angle is about 1.57 and the extents swap. An up vector opposite to column 1 gives about 3.14
    // and needs no swap, since the half extents are symmetric.
    const float angle = angleBetween(column(m, firstAxis), rawUp);
    if (angle > kSquareLow && angle < kSquareHigh) {
        std::swap(e1, e2);
    }
    const Vec3 r = getSceneCamera()->getState().right;
    // Corners in order: bottom left, bottom right, top right, top left as seen on screen.
    const Vec3 quad[4] = {centre - up * e1 - r * e2, centre - up * e1 + r * e2, centre + up * e1 + r * e2,
                          centre + up * e1 - r * e2};
    fitCamera(quad, centre);
    // The two codes of a pair, such as 3 and 4, share a plane and so reach this point with the
    // same camera; the half turn gives the opposite side. The fit still holds because the face has
    // the same size from behind.
    if (code == 1 || code == 4 || code == 5) {
        rotateAroundTarget(kHalfTurn);
    }
    // Posted after the half turn, so that the letters describe the final camera.
    postOrientationLabels();
    updateBackground();
    markRedraw();
}

void isViewerVR::fitCamera(const Vec3 quad[4], const Vec3& centre)
{
    if (_vrActor == nullptr) {
        return;
    }
    isCamera* camera = getSceneCamera();
    const isCameraState state = camera->getState();
    const Vec3 up = camera->getUpVector();
    for (isCamera* each : {getSceneCamera(), getOverlayCamera()}) {
        // The target moves to the centre first, with direction, distance and up kept, so that the
        // fits below are measured from there.
        each->moveTo(centre - state.viewDirection * state.targetDistance, centre, up);
    }
    if (!camera->isPerspective()) {
        setZoom(camera->getZoomToFit(quad));
    }
    // Runs for both projections; only the zoom above is limited to the parallel one. A fitted
    // distance of 6 is raised to 10, which keeps the eye from coming too near the target.
    const float distance = std::max(kMinFitDistance, camera->getDistanceToFit(quad));
    for (isCamera* each : {getSceneCamera(), getOverlayCamera()}) {
        each->moveTo(centre - state.viewDirection * distance, centre, up);
    }
    updateBackground();
}

bool isViewerVR::windowToFocalPlane(const Vec2& screenPoint, Vec3& worldPoint)
{
    const Vec2 local = convertToNodeSpace(screenPoint);
    // A window point has no depth of its own, so it borrows the projected depth of the camera's
    // target before going back to world space.
    Vec3 target;
    getSceneCamera()->project(getCameraTarget(), target);
    getSceneCamera()->unproject(Vec3(local.x, local.y, target.z), worldPoint);
    return true;
}

void isViewerVR::setHighlighted(bool on)
{
    if (isActorManager* manager = getManager()) {
        manager->setCrossLineFrameVisible(on);
    }
}

void isViewerVR::getCurrentImagePath(std::string& path)
{
    path.clear();
    if (_imageData == nullptr) {
        return;
    }
    _imageData->updateGeometry();
    // A volume without slices leaves the path empty, as cleared above.
    if (_imageData->peekSliceCount() > 0) {
        path = _imageData->peekSlice(0)->filePath;
    }
}

} // namespace isImageSDK
