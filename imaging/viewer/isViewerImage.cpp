/*
 * Shows one slice of an image series in a pane, either a record of a stack or a plane cut through
 * a volume, and keeps camera, cross lines and overlay in step with it. Binding data gives the pane
 * an image actor and a first view; later changes of plane, slice or cursor point go through that
 * actor. They update _planeMatrix, whose first three columns are the plane's axes and whose
 * translation is the cursor point, and post it while the cross lines are shown. A fit runs from
 * fitCamera, which finds the viewing direction, through placeCamera to fitZoom, which sets
 * distance, zoom and the zoom reference. The actor may be missing, so methods test for it before
 * use.
 */
#include "isViewerImage.h"

#include "isActorCrossLine.h"
#include "isActorImage.h"
#include "isActorManager.h"
#include "isCamera.h"
#include "isGeometry.h"
#include "isImageData.h"
#include "isImagePlane.h"
#include "isImageTypes.h"
#include "isInteractorImage.h"
#include "isOrientationLabels.h"
#include "isRadiologicalView.h"
#include "isSliceInfo.h"

#include "NSMainLoop.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace isImageSDK {

using cocos2d::Mat4;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

// Character codes of the four first letters that name each plane.
constexpr int kAxialLetters = 'R' + 'L' + 'A' + 'P';
constexpr int kSagittalLetters = 'A' + 'P' + 'S' + 'I';
constexpr int kCoronalLetters = 'R' + 'L' + 'S' + 'I';

// Matrices are stored column by column, so column c starts at element 4c. Columns 0 to 2 are the
// axes, and the translation is in elements 12 to 14.
Vec3 column(const Mat4& m, int c)
{
    return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]);
}

Vec3 transformPoint(const Mat4& m, const Vec3& p)
{
    Vec3 out;
    m.transformPoint(p, &out);
    return out;
}

// A zero vector comes back as zero instead of being divided by its length. Callers rely on this
// and test the result with isZero.
Vec3 normalised(Vec3 v)
{
    if (v.lengthSquared() > 0.0f) {
        v.normalize();
    }
    return v;
}

// The buffer holds any finite float: the largest has 39 digits before the point, so with sign,
// point and six decimals the text is 47 characters long.
std::string fixed6(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

int viewerTypeFromSlice(const isSliceInfo& slice)
{
    char letters[kOrientationLabelCount];
    getOrientationLabels(slice.patientPosture, slice.patientDirection, column(slice.sliceToWorld, 0),
                         column(slice.sliceToWorld, 1), letters);
    switch (letters[0] + letters[3] + letters[6] + letters[9]) {
    case kAxialLetters:
        return isViewer::VIEWER_TYPE_AXIAL;
    case kSagittalLetters:
        return isViewer::VIEWER_TYPE_SAGITTAL;
    case kCoronalLetters:
        return isViewer::VIEWER_TYPE_CORONAL;
    default:
        return isViewer::VIEWER_TYPE_ORIGINAL;
    }
}

// Data that can be shown: bound, with at least one slice record.
isSliceInfo* firstSlice(isImageData* data)
{
    if (data == nullptr) {
        return nullptr;
    }
    // The peek calls read what is there, so the geometry is updated before the count is trusted.
    data->updateGeometry();
    return data->peekSliceCount() > 0 ? data->peekSlice(0) : nullptr;
}

} // namespace

isViewerImage* isViewerImage::create()
{
    auto* pane = new isViewerImage();
    if (!pane->init()) {
        delete pane;
        return nullptr;
    }
    pane->autorelease();
    return pane;
}

isViewerImage::isViewerImage()
{
    // Starts as no type, so that the first real type given to setViewerType is not taken for the
    // present one and skipped.
    _viewerType = VIEWER_TYPE_NONE;
}

isViewerImage::~isViewerImage()
{
    // Repeats the teardown of cleanup for a pane deleted without it, as create does when init
    // fails. After a cleanup the link and the actor are already null, so nothing is released
    // twice.
    NSUI::NSMainLoop::dropHandBacks(this);
    if (_tagLink != nullptr) {
        _tagLink->pane = nullptr;
    }
    releasePendingReads();
    if (_imageActor != nullptr) {
        _imageActor->release();
    }
}

bool isViewerImage::init()
{
    if (!isRenderWindow::init()) {
        return false;
    }
    _zoomFollowMargin = kMarginMin;
    if (isInteractorImage* interactor = isInteractorImage::create()) {
        interactor->setRenderWindow(this);
        setInteractor(interactor);
        interactor->release();
    }
    _imageActor = nullptr;
    _planeMatrix = Mat4::IDENTITY;
    _crossLineFrame = false;
    _fullInformation = true;
    _overlayDirty = false;
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // The centre hands over the sender first, while onCommand takes it last; the lambda only
    // changes the order.
    const NSUI::NSNotificationCallback callback = [this](cocos2d::Ref* sender, unsigned int id,
                                                         NSUI::NSNotificationData* data) {
        onCommand(id, data, sender);
    };
    // The information-level menu speaks to every pane.
    centre->addObserver(this, nullptr, callback, NSUI::CMD_DCM_HIDE_PRIVATE);
    centre->addObserver(this, nullptr, callback, NSUI::CMD_DCM_SHOW_FULL);
    return true;
}

// Adds the ids behind those already in the list and does not look for duplicates, so a second call
// would enter each of them twice.
void isViewerImage::registerCommandIds()
{
    static constexpr unsigned int kIds[] = {
        NSUI::CMD_WL_BY_DRAG,       NSUI::CMD_WL_SYNC,       NSUI::CMD_CURSOR_POSITION, NSUI::CMD_ROI_CHANGED,
        NSUI::CMD_PAN_BY,           NSUI::CMD_PAN_TO,        NSUI::CMD_ZOOM_BY,         NSUI::CMD_ZOOM_PINCH,
        NSUI::CMD_ZOOM_TO,          NSUI::CMD_SLICE_NEXT,    NSUI::CMD_SLICE_PRIOR,     NSUI::CMD_TOOL_WL,
        NSUI::CMD_TOOL_MOVE,        NSUI::CMD_TOOL_ZOOM,     NSUI::CMD_WL_DEFAULT,      NSUI::CMD_OPACITY_LINEAR,
        NSUI::CMD_OPACITY_LOG,      NSUI::CMD_OPACITY_LOG_INV, NSUI::CMD_WL_PRESET,     NSUI::CMD_WINDOW_TOUCHED,
        NSUI::CMD_ROTATE_PLANE,     NSUI::CMD_VIEW_9017,     NSUI::CMD_ROI_LINE,        NSUI::CMD_ROI_POINT,
        NSUI::CMD_ROI_ANGLE,        NSUI::CMD_ROI_CIRCLE,    NSUI::CMD_ROI_POLYGON,     NSUI::CMD_WL_EDIT,
    };
    _commandIds.insert(_commandIds.end(), std::begin(kIds), std::end(kIds));
}

void isViewerImage::cleanup()
{
    isRenderWindow::cleanup();
    // A corner-tag reader that finishes later finds no pane to answer.
    NSUI::NSMainLoop::dropHandBacks(this);
    if (_tagLink != nullptr) {
        // The reader can hold the link longer than the pane lives. Its pane pointer is cleared
        // before the pane lets go of the link, so the reader finds null and not a dead pane.
        _tagLink->pane = nullptr;
        _tagLink.reset();
    }
    releasePendingReads();
    if (_imageActor != nullptr) {
        _imageActor->release();
        _imageActor = nullptr;
    }
    auto* data = new NSUI::NSNotificationData();
    // Only the number of the pane travels, with null as sender and scope. The notification is
    // queued, and the pane itself may be gone when it is delivered.
    data->setUintValue(getRefID());
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_VIEWER_CLOSED, data, nullptr,
                                                                NSUI::kFrameQueue);
    data->release();
}

// Null when there is no actor manager or it is of another class, so callers have to test the
// result.
isActorManager* isViewerImage::getManager() const
{
    return dynamic_cast<isActorManager*>(_actorManager);
}

isInteractorImage* isViewerImage::getImageInteractor() const
{
    return dynamic_cast<isInteractorImage*>(_interactor);
}

// Runs the matching view command and then records the type. The type must be written last:
// showCoronal, for one, does nothing when the type is already coronal. It is also recorded as
// asked when the command was refused or setPlaneOrientation read another type from the slice.
void isViewerImage::setViewerType(int type)
{
    if (type == _viewerType) {
        return;
    }
    unsigned int command = 0;
    switch (type) {
    case VIEWER_TYPE_ORIGINAL:
        command = NSUI::CMD_VIEW_OBLIQUE;
        break;
    case VIEWER_TYPE_AXIAL:
        command = NSUI::CMD_VIEW_AXIAL;
        break;
    case VIEWER_TYPE_SAGITTAL:
        command = NSUI::CMD_VIEW_SAGITTAL;
        break;
    case VIEWER_TYPE_CORONAL:
        command = NSUI::CMD_VIEW_CORONAL;
        break;
    case VIEWER_TYPE_PLANE4:
        command = kViewPlane4;
        break;
    default:
        break;
    }
    if (command != 0) {
        // As from the group, so that the group rule lets it run here.
        onCommand(command, nullptr, _linkedWindow);
    }
    _viewerType = type;
}

void isViewerImage::setVisible(bool visible)
{
    isRenderWindow::setVisible(visible);
}

// Binding the same data again does nothing. New data, null included, drops the pane's hold on the
// old actor, takes the manager's actor or creates one, and then chooses the first view: plane 0
// for a volume, record 0 for a stack.
void isViewerImage::setImageData(isImageData* data)
{
    if (data == _imageData) {
        return;
    }
    isRenderWindow::setImageData(data);
    if (_imageActor != nullptr) {
        _imageActor->release();
        _imageActor = nullptr;
    }
    isActorManager* manager = getManager();
    if (manager != nullptr && manager->getWindow() != nullptr) {
        isActorImage* actor = manager->getImageActor();
        if (actor == nullptr) {
            actor = isActorImage::create();
            if (actor != nullptr) {
                actor->attachToWindow(manager->getWindow());
                actor->setSliceIndex(0);
                manager->setImageActor(actor);
            }
        }
        if (actor != nullptr) {
            // The pane keeps its own reference beside the manager's. It is given back on the next
            // change of data, in cleanup or in the destructor.
            actor->retain();
            _imageActor = actor;
            _imageActor->setImageData(data);
        }
    }
    // Data without slice records is shown as no data.
    isSliceInfo* first = firstSlice(data);
    if (first != nullptr && _imageActor != nullptr) {
        if (data->isVolume()) {
            setPlaneOrientation(0);
            // setPlaneOrientation returns early when the actor already stands on plane 0 with
            // slice index -1. The matrix is therefore taken from the new data's slice here too, or
            // it could still describe the old series.
            if (isSliceInfo* slice = _imageActor->getSliceInfo()) {
                _planeMatrix = planeMatrixFromSlice(*slice);
            }
            postPlaneMatrix();
        } else {
            _viewerType = VIEWER_TYPE_ORIGINAL;
            _imageActor->setSliceIndex(0);
            isSliceInfo* slice = _imageActor->getSliceInfo();
            // The actor may have no current slice yet; the first record of the data then serves
            // for the fit.
            fitToSlice(slice != nullptr ? *slice : *first);
            postPlaneName("Slice");
        }
    }
    // PT and NM slices, and those whose grey code is kMonochrome1GreyCode or higher, start with
    // the inverse table. Without slices the grey table is set.
    const bool inverted =
        first != nullptr && (first->modality == IS_MODALITY_PT || first->modality == IS_MODALITY_NM ||
                             first->greyCode >= kMonochrome1GreyCode);
    setColorTable(inverted ? kInverseTableName : kGreyTableName);
    // The overlay was laid out before the new actor had a slice.
    updateCineButtons();
}

// Gives the slice's axes with the translation moved to the middle of the image. Distances run
// between pixel centres, hence width - 1: 512 columns of 0.5 give 511 * 0.5 / 2 = 127.75 along the
// row. The shift is multiplied on the right, so it is measured along the slice's own axes and not
// the world's.
Mat4 isViewerImage::planeMatrixFromSlice(const isSliceInfo& slice)
{
    Mat4 centre;
    Mat4::createTranslation((slice.width - 1) * slice.spacingX / 2.0f, (slice.height - 1) * slice.spacingY / 2.0f,
                            0.0f, &centre);
    return slice.sliceToWorld * centre;
}

Vec3 isViewerImage::getPlaneCentre() const
{
    return Vec3(_planeMatrix.m[12], _planeMatrix.m[13], _planeMatrix.m[14]);
}

// Moves the cursor point only; the axes in the other columns stay as they are.
void isViewerImage::setPlaneCentre(const Vec3& centre)
{
    _planeMatrix.m[12] = centre.x;
    _planeMatrix.m[13] = centre.y;
    _planeMatrix.m[14] = centre.z;
}

void isViewerImage::postPlaneName(const std::string& name)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::CMD_OVERLAY_PLANE_NAME, name,
                                                                      static_cast<isRenderWindow*>(this), NSUI::kFrameQueue);
}

// Starts the view of a slice afresh: the camera is fitted to it and the cursor point returns to
// its centre, so an earlier zoom, pan or cursor place is lost. The slice counts as a box one pixel
// deep, which has no thickness.
void isViewerImage::fitToSlice(const isSliceInfo& slice)
{
    const int dims[3] = {slice.width, slice.height, 1};
    const float spacing[3] = {slice.spacingX, slice.spacingY, 0.0f};
    fitCamera(dims, spacing, slice.sliceToWorld, 0);
    _planeMatrix = planeMatrixFromSlice(slice);
    postPlaneMatrix();
}

bool isViewerImage::isVolumeData()
{
    return _imageData != nullptr && _imageData->isVolume();
}

// Index 0 is the series' own plane, 1 and 2 are the planes across the volume's first and second
// axis. Data that is not a volume has only index 0. The order is actor, camera, then type and
// matrix, since the last two are read from the slice the actor ends up with.
void isViewerImage::setPlaneOrientation(int index)
{
    if (_imageActor == nullptr) {
        return;
    }
    _imageActor->setVisible(true);
    const bool volume = isVolumeData();
    if (!volume) {
        postPlaneName("Slice");
        if (index != 0) {
            return;
        }
    }
    // Only a view at slice index -1 counts as already there. Choosing plane 1 or 2 again while a
    // numbered slice is shown goes on and returns to the middle slice.
    if (_imageActor->isPlaneMode() && _imageActor->getOrientation() == index && _imageActor->getSliceIndex() == -1) {
        return;
    }
    // The new plane is an unturned one. Left set, the flag would make getTurnedPlace go on
    // reporting a place for the old turn.
    _planeTurned = false;
    _turnedDegrees = 0.0f;
    if (isInteractorImage* interactor = getImageInteractor()) {
        interactor->releaseCurrentROI();
    }
    if (index == 0) {
        _imageActor->resetView();
    } else if (index == 1 || index == 2) {
        // The orientation is set first because the slice count belongs to the plane: 512 slices
        // across the new axis give slice 256. A count of 0 or -1 ends at slice 0.
        _imageActor->setOrientation(index);
        _imageActor->setSliceIndex(std::max(0, getSliceCount() / 2));
    }
    isSliceInfo* slice = _imageActor->getSliceInfo();
    if (volume) {
        int dims[3];
        float spacing[3];
        _imageData->getDimensions(dims);
        _imageData->getSpacing(spacing);
        fitCamera(dims, spacing, _imageData->getImageToWorld(), index);
    } else if (slice != nullptr) {
        const int dims[3] = {slice->width, slice->height, 1};
        const float spacing[3] = {slice->spacingX, slice->spacingY, 0.0f};
        fitCamera(dims, spacing, slice->sliceToWorld, 0);
    }
    // Without a slice, type, matrix and plane name stay as they were, although the camera has been
    // fitted.
    if (slice == nullptr) {
        return;
    }
    // The type comes from the slice's directions and not from the index, because a series can be
    // taken in any plane: index 0 of a coronal series is coronal.
    _viewerType = viewerTypeFromSlice(*slice);
    _planeMatrix = planeMatrixFromSlice(*slice);
    if (isActorManager* manager = getManager()) {
        if (isActorCrossLine* crossLine = manager->getCrossLineActor()) {
            crossLine->setColorIndex(_imageActor->getOrientation());
        }
    }
    postPlaneMatrix();
    switch (_viewerType) {
    case VIEWER_TYPE_AXIAL:
        postPlaneName("Axial");
        break;
    case VIEWER_TYPE_SAGITTAL:
        postPlaneName("Sagittal");
        break;
    case VIEWER_TYPE_CORONAL:
        postPlaneName("Coronal");
        break;
    default:
        break;
    }
}

void isViewerImage::showCoronal()
{
    // A coronal view that has been turned still counts as coronal, so this test comes before the
    // early return; otherwise choosing the view again could not undo the turn.
    if (isTurnedFrom(VIEWER_TYPE_CORONAL)) {
        restoreStoredPlane();
        return;
    }
    if (_viewerType == VIEWER_TYPE_CORONAL || _imageActor == nullptr) {
        return;
    }
    // The first volume axis plane whose edges read S, I, R, L.
    setPlaneOrientation(isVolumeData() ? getPlaneIndex(2) : 0);
}

// Aims the camera squarely at a box of dims and spacing placed by the matrix. It takes the two
// axes lying in the plane, lets the edge letters decide which side is seen and which way is up,
// and leaves the size to fitZoom.
void isViewerImage::fitCamera(const int dims[3], const float spacing[3], const Mat4& matrix, int orientation)
{
    const Vec3 half((dims[0] - 1) * spacing[0] / 2.0f, (dims[1] - 1) * spacing[1] / 2.0f,
                    (dims[2] - 1) * spacing[2] / 2.0f);
    const Vec3 centre = transformPoint(matrix, half);
    const Vec3 c0 = column(matrix, 0);
    const Vec3 c1 = column(matrix, 1);
    const Vec3 c2 = column(matrix, 2);
    Vec3 u = c0;
    Vec3 v = c1;
    Vec3 n = c2;
    float halfU = half.x;
    float halfV = half.y;
    // u and v are the in-plane axes and n is u x v. Across the first axis, z x y is -x, hence the
    // minus; across the second, z x x is +y. The half lengths must be swapped along with the axes.
    if (orientation == 1) {
        u = c2;
        v = c1;
        n = -c0;
        halfU = half.z;
        halfV = half.y;
    } else if (orientation == 2) {
        u = c2;
        v = c0;
        n = c1;
        halfU = half.z;
        halfV = half.x;
    }
    // Edge midpoints relative to the centre, in the letter groups' order:
    // +u, +v, -u, -v.
    const Vec3 edges[4] = {u * halfU, v * halfV, -u * halfU, -v * halfV};
    char letters[kOrientationLabelCount];
    int posture = 0;
    int direction = 0;
    if (_imageData != nullptr) {
        posture = _imageData->getPatientPosture();
        direction = _imageData->getPatientDirection();
    }
    getOrientationLabels(posture, direction, u, v, letters);
    Vec3 d;
    Vec3 w;
    radiologicalView(edges, letters, n, -v, d, w);
    d = normalised(d);
    w = normalised(w);
    // The plane's normal steps in when the letters give no viewing direction. A zero d would put
    // the eye on the target.
    if (d.isZero()) {
        d = normalised(n);
    }
    // The up vector is w itself (A, S): with the window's camera (screen
    // right = view x up) this gives the radiological views listed in the
    // header; minus w would turn every view half a turn.
    placeCamera(centre + d, centre, w);
    // The eye stands only one unit from the centre so far, which fixes direction and up vector.
    // Without an actor or slice corners fitZoom changes nothing, and the camera stays there.
    fitZoom();
}

void isViewerImage::placeCamera(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    // At once: moving the eye first would aim it at the old target, which
    // may give no view frame with the old up vector (the camera then keeps
    // its old pose).
    getSceneCamera()->moveTo(eye, target, up);
    // The overlay camera gets the same pose, so that what it draws stays in line with the image.
    // The letters are posted afterwards because they depend on the new view.
    getOverlayCamera()->moveTo(eye, target, up);
    postOrientationLabels();
    updateBackground();
}

// Centres the camera on the slice shown and makes its four corners fit the pane. A parallel camera
// is fitted by zoom and a perspective one by distance; the distance is set for both.
void isViewerImage::fitZoom()
{
    if (_imageActor == nullptr) {
        return;
    }
    float cornerValues[12];
    if (!_imageActor->getSliceCorners(cornerValues)) {
        return;
    }
    Vec3 sliceCentre;
    _imageActor->getSliceCenter(sliceCentre);
    isCamera* camera = getSceneCamera();
    // The view direction and up vector are the ones the fit took from the
    // data. The fit's eye stands one unit from the volume's centre, so a
    // slice centre past it must not be aimed at from there: the view would
    // turn round and show the slice mirrored. Eye and target move together.
    const isCameraState placed = camera->getState();
    const Vec3 view = placed.viewDirection;
    const Vec3 up = placed.up;
    const Vec3 corners[4] = {Vec3(cornerValues[0], cornerValues[1], cornerValues[2]),
                             Vec3(cornerValues[3], cornerValues[4], cornerValues[5]),
                             Vec3(cornerValues[6], cornerValues[7], cornerValues[8]),
                             Vec3(cornerValues[9], cornerValues[10], cornerValues[11])};
    // Both fits read the corners' extent across the view, which the eye's
    // place along it does not change.
    if (!camera->isPerspective()) {
        setZoom(camera->getZoomToFit(corners));
    }
    // The lower limit keeps the eye away from the slice when its corners are so close together
    // that the fit would give almost no distance.
    const float distance = std::max(kMinFitDistance, camera->getDistanceToFit(corners));
    placeCamera(sliceCentre - view * distance, sliceCentre, up);
    // A fitted view is zoom ratio 1.
    setZoomReference(camera->isPerspective() ? camera->getState().targetDistance : camera->getZoom());
}

// Sends the plane's axes and the cursor point as text to this pane's scope. Nothing goes out while
// the lines are hidden, so whoever shows them has to call this afterwards, as setToolCursorVisible
// does.
void isViewerImage::postPlaneMatrix()
{
    isActorManager* manager = getManager();
    if (manager == nullptr || manager->getWindow() == nullptr) {
        return;
    }
    isActorCrossLine* crossLine = manager->getCrossLineActor();
    if (crossLine == nullptr || !crossLine->isLinesShown()) {
        return;
    }
    static constexpr const char* kKeys[12] = {"nx1", "nx2", "nx3", "ny1", "ny2", "ny3",
                                              "nz1", "nz2", "nz3", "x",   "y",   "z"};
    // The places of the twelve keys in the matrix: "nx2" is element 1 and "x" element 12. Elements
    // 3, 7, 11 and 15 are the constant bottom row and are left out. Both arrays must keep the same
    // order.
    static constexpr int kElements[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    std::string json;
    for (int i = 0; i < 12; ++i) {
        NSUI::UIJson::setString(json, kKeys[i], fixed6(_planeMatrix.m[kElements[i]]));
    }
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue(json);
    void* scope = static_cast<isRenderWindow*>(this);
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Cancelling comes before posting; the other way round, it could take the new matrix away as
    // well. Both notifications carry the same data object, so it is released only after the second
    // post.
    centre->cancelPendingInFrame(this, NSUI::CMD_CROSSLINE_MATRIX, scope);
    centre->postNotification(this, NSUI::CMD_CROSSLINE_MATRIX, data, scope, NSUI::kBatchQueue);
    centre->cancelPendingInFrame(nullptr, NSUI::CMD_CURSOR_VALUE, scope);
    centre->postNotification(nullptr, NSUI::CMD_CURSOR_VALUE, data, scope, NSUI::kBatchQueue);
    data->release();
}

// Shows slice index while keeping zoom and pan where it can. In plane mode an index outside the
// range hides the pane: with 20 slices, 20 is hidden and 19 shown. The camera is refitted when
// asked for, or when a stack's next slice faces another way.
void isViewerImage::setSliceIndex(int index, bool forceRefit)
{
    if (_imageActor == nullptr) {
        setVisible(false);
        return;
    }
    isSliceInfo* before = _imageActor->getSliceInfo();
    const bool hadSlice = before != nullptr;
    // The old normal is copied before the actor moves on, because afterwards its slice record is
    // that of the new index.
    const Vec3 oldNormal = hadSlice ? normalised(before->getNormal()) : Vec3::ZERO;
    _imageActor->setSliceIndex(index);
    bool shown = true;
    if (_imageActor->isPlaneMode()) {
        const int count = getSliceCount();
        shown = index >= 0 && index < count;
        setVisible(shown);
    }
    isSliceInfo* slice = shown ? _imageActor->getSliceInfo() : nullptr;
    if (slice != nullptr) {
        const Vec3 newNormal = normalised(slice->getNormal());
        // Rounding can take the dot product of two equal unit normals past 1.
        const float cosine = std::clamp(oldNormal.dot(newNormal), -1.0f, 1.0f);
        const bool sameNormal = hadSlice && std::acos(cosine) < kSameNormalRadians;
        if (!forceRefit && (isVolumeData() || sameNormal)) {
            const Vec3 centre = getPlaneCentre();
            const Vec3 position = slice->getPosition();
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            // The cursor point is carried along the normal onto the new slice, keeping its place
            // in the plane. From (10, 20, 5) to a slice at z = 7 with normal (0, 0, 1) it becomes
            // (10, 20, 7).
            projectPointOnPlane(centre.x, centre.y, centre.z, position.x, position.y, position.z, newNormal.x,
                                newNormal.y, newNormal.z, x, y, z);
            setPlaneCentre(Vec3(x, y, z));
            postPlaneMatrix();
        } else {
            fitToSlice(*slice);
        }
    }
    // Cross lines belong to the three named planes, so they are taken off when the view is of the
    // original type.
    if (_viewerType == VIEWER_TYPE_ORIGINAL) {
        setToolCursorVisible(false);
    }
}

// Gives 0 without an actor and -1 when the actor is not cutting planes, so callers have to allow
// for a negative count.
int isViewerImage::getSliceCount()
{
    if (_imageActor == nullptr) {
        return 0;
    }
    if (_imageActor->isPlaneMode() && _imageActor->getImageData() != nullptr) {
        return _imageActor->getPlaneFilter()->getSliceCount();
    }
    return -1;
}

// Tells how far through the volume a turned plane lies, from 0 to 1 along its normal. The eight
// corners are projected onto the normal, and the cursor point is placed between the lowest and the
// highest: at 50 between -100 and 100 it gives 0.75. When the result is false, fraction is left
// untouched.
bool isViewerImage::getTurnedPlace(float& fraction)
{
    if (!_planeTurned || !isVolumeData()) {
        return false;
    }
    int dims[3];
    float spacing[3];
    _imageData->getDimensions(dims);
    _imageData->getSpacing(spacing);
    const Mat4& toWorld = _imageData->getImageToWorld();
    const Vec3 normal = normalised(column(_planeMatrix, 2));
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    for (int k = 0; k < 8; ++k) {
        // The three bits of k choose the near or far end of each axis. For k = 5 these are the far
        // end in x and z and the near end in y.
        const Vec3 corner((k & 1) != 0 ? (dims[0] - 1) * spacing[0] : 0.0f,
                          (k & 2) != 0 ? (dims[1] - 1) * spacing[1] : 0.0f,
                          (k & 4) != 0 ? (dims[2] - 1) * spacing[2] : 0.0f);
        const float along = normal.dot(transformPoint(toWorld, corner));
        low = std::min(low, along);
        high = std::max(high, along);
    }
    // Written as a negation so that NaN is refused too. It also guards the division below against
    // a zero span.
    if (!(high > low)) {
        return false;
    }
    fraction = std::clamp((normal.dot(getPlaneCentre()) - low) / (high - low), 0.0f, 1.0f);
    return true;
}

// Brings the plane to the slice through a point and pans until the point can be seen. Only volumes
// can do this; other data hides the pane. The cursor point keeps the exact coordinates and is not
// moved onto the slice.
void isViewerImage::setCursorPoint(float x, float y, float z)
{
    if (_imageActor == nullptr || !isVolumeData()) {
        setVisible(false);
        return;
    }
    setPlaneCentre(Vec3(x, y, z));
    if (_imageActor->isPlaneMode()) {
        _imageActor->setSliceFromPoint(x, y, z);
    }
    if (!_imageActor->isSliceIndexValid()) {
        setVisible(false);
        return;
    }
    // An earlier point outside the volume may have hidden the pane, so a valid one has to show it
    // again.
    setVisible(true);
    postPlaneMatrix();
    Vec2 point;
    worldToWindow(Vec3(x, y, z), point);
    panIntoMargin(point);
}

bool isViewerImage::getShownImageExtent(Vec2& extent)
{
    // The corners the fit reads (fitZoom): a fitted slice spans the pane.
    float corners[12];
    if (_imageActor == nullptr || !_imageActor->getSliceCorners(corners)) {
        return false;
    }
    Vec2 low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    // The box starts inside out, so the first corner sets both ends. For a slice turned on the
    // screen the result is the upright box around it, larger than the slice itself.
    Vec2 high(-low.x, -low.y);
    for (int k = 0; k < 4; ++k) {
        Vec2 p;
        worldToWindow(Vec3(corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]), p);
        low.set(std::min(low.x, p.x), std::min(low.y, p.y));
        high.set(std::max(high.x, p.x), std::max(high.y, p.y));
    }
    extent = high - low;
    return true;
}

// Pans just far enough to bring p back to the margin. In a pane 400 wide with a margin of 0.1 the
// limits are 40 and 360: x = 25 gives dx = -15, x = 380 gives 20, and anything between gives 0.
void isViewerImage::panIntoMargin(const Vec2& p)
{
    const float width = getContentSize().width;
    const float height = getContentSize().height;
    // Only along an axis where the image runs past the pane: a fitted image
    // already shows every point, and panning it would push an end out.
    Vec2 extent;
    if (!getShownImageExtent(extent)) {
        return;
    }
    // A fitted slice spans the pane almost exactly, and the tolerance keeps a rounding difference
    // from counting as an overrun.
    const bool alongX = extent.x > width + kExtentTolerance;
    const bool alongY = extent.y > height + kExtentTolerance;
    const float m = _zoomFollowMargin;
    float dx = 0.0f;
    if (alongX && p.x < width * m) {
        dx = p.x - width * m;
    } else if (alongX && p.x > width - width * m) {
        dx = p.x - (width - width * m);
    }
    float dy = 0.0f;
    // The difference is taken the other way round than for x: in a pane 400 high, y = 25 gives dy
    // = +15.
    if (alongY && p.y < height * m) {
        dy = height * m - p.y;
    } else if (alongY && p.y > height - height * m) {
        dy = height - height * m - p.y;
    }
    if (dx != 0.0f || dy != 0.0f) {
        panBy(dx, dy);
    }
}

// Gives the vector from one slice to the next. Without a volume or a slice, step is not written,
// so the caller must set it beforehand.
void isViewerImage::getSliceStep(Vec3& step)
{
    if (_imageActor == nullptr || !isVolumeData()) {
        return;
    }
    isSliceInfo* slice = _imageActor->getSliceInfo();
    if (slice == nullptr) {
        return;
    }
    float spacing[3];
    _imageData->getSpacing(spacing);
    const int orientation = _imageActor->getOrientation();
    // The spacing is that of the axis the plane cuts across. With spacings 0.5, 0.5 and 3,
    // orientation 1 or 2 steps by 0.5 and orientation 0 by 3.
    const float along = orientation == 1 ? spacing[0] : orientation == 2 ? spacing[1] : spacing[2];
    step = normalised(slice->getNormal()) * along;
}

// Hiding always works, but showing has conditions: an actor, one of the three named planes and no
// measuring mode. The range tests need the modes from kLine to kPolygon, and the types from axial
// to coronal, to stay next to each other.
void isViewerImage::setToolCursorVisible(bool show)
{
    isActorManager* manager = getManager();
    if (manager == nullptr || manager->getWindow() == nullptr) {
        return;
    }
    isInteractorImage* interactor = getImageInteractor();
    const int mode = interactor != nullptr ? interactor->getInteractionMode() : isInteractorImage::kSelect;
    const bool measuring = mode >= isInteractorImage::kLine && mode <= isInteractorImage::kPolygon;
    isActorCrossLine* crossLine = manager->getCrossLineActor();
    if (crossLine == nullptr) {
        return;
    }
    if (!show || measuring) {
        crossLine->setLinesVisible(false);
        // Hides the frame but leaves _crossLineFrame alone, so it returns with the lines.
        manager->setCrossLineFrameVisible(false);
        return;
    }
    if (_imageActor == nullptr || crossLine->isLinesShown() || _viewerType < VIEWER_TYPE_AXIAL ||
        _viewerType > VIEWER_TYPE_CORONAL) {
        return;
    }
    manager->showCrossLineLine();
    if (_crossLineFrame) {
        manager->setCrossLineFrameVisible(true);
    }
    crossLine->setColorIndex(_imageActor->getOrientation());
    // Has to follow the showing of the lines, since postPlaneMatrix sends nothing before that. The
    // plane may have moved while they were hidden.
    postPlaneMatrix();
}

void isViewerImage::setCrossLineFrame()
{
    if (isActorManager* manager = getManager()) {
        manager->setCrossLineFrameVisible(_crossLineFrame);
    }
}

std::string isViewerImage::getCurrentFilePath()
{
    if (_imageActor == nullptr) {
        return std::string();
    }
    isSliceInfo* slice = _imageActor->getSliceInfo();
    return slice != nullptr ? slice->filePath : std::string();
}

void isViewerImage::copySliceRecord(const isSliceInfo& source, isSliceInfo& destination)
{
    destination.copyFrom(source);
    destination.width = source.width;
    destination.height = source.height;
    destination.spacingX = source.spacingX;
    destination.spacingY = source.spacingY;
    destination.hasPixelSpacing = source.hasPixelSpacing;
    destination.frameCount = source.frameCount;
    destination.pixelType = source.pixelType;
    destination.sliceToWorld = source.sliceToWorld;
    destination.hasPosition = source.hasPosition;
    // Negative sizes are raised to 0 first, as they would turn into huge values when converted to
    // size_t. One frame of 512 x 512 with two bytes per sample makes 524288 bytes.
    const size_t bytes = size_t(std::max(0, int(source.frameCount))) * size_t(std::max(0, source.width)) *
                         size_t(std::max(0, source.height)) * bytesPerSample(source.pixelType);
    if (destination.pixels == nullptr && bytes > 0) {
        destination.pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    }
    if (destination.pixels != nullptr && bytes > 0) {
        // Zeros when the source has no pixels (yet).
        source.copyLoadedPixels(destination.pixels, bytes);
    }
    // Stored last and with release order, so a thread that reads true with acquire order also sees
    // the sizes and pixels written above. It is false when there is no buffer.
    destination.pixelsLoaded.store(destination.pixels != nullptr, std::memory_order_release);
}

// Finds the point of the shown slice under a screen point. The point is unprojected at depth 0 and
// depth 1, and the line through both is cut with the slice plane: from (5, 5, 100) straight down,
// a slice at z = 30 is met at (5, 5, 30). worldPoint is written only on success.
bool isViewerImage::windowToFocalPlane(const Vec2& screenPoint, Vec3& worldPoint)
{
    if (_imageActor == nullptr) {
        return false;
    }
    isSliceInfo* slice = _imageActor->getSliceInfo();
    if (slice == nullptr) {
        return false;
    }
    const Vec2 local = convertToNodeSpace(screenPoint);
    Vec3 nearPoint;
    Vec3 farPoint;
    getSceneCamera()->unproject(Vec3(local.x, local.y, 0.0f), nearPoint);
    getSceneCamera()->unproject(Vec3(local.x, local.y, 1.0f), farPoint);
    const Vec3 normal = normalised(slice->getNormal());
    Vec3 ray = farPoint - nearPoint;
    const float length = ray.length();
    if (!(length > 0.0f) || normal.isZero()) {
        return false;
    }
    // With unit length, the product with the normal below is the cosine of the angle between them,
    // so the limit means the same at any depth range.
    ray *= 1.0f / length;
    // A ray (nearly) in the slice plane meets it nowhere, or everywhere.
    constexpr double kParallel = 1e-6;
    if (std::fabs(double(ray.dot(normal))) < kParallel) {
        return false;
    }
    const double c = double(normal.dot(slice->getPosition()));
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    intersectLinePlane(nearPoint.x, nearPoint.y, nearPoint.z, ray.x, ray.y, ray.z, normal.x, normal.y, normal.z, c,
                       x, y, z);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return false;
    }
    worldPoint.set(float(x), float(y), float(z));
    return true;
}

bool isViewerImage::isCursorInView()
{
    Vec2 p;
    worldToWindow(getPlaneCentre(), p);
    // A point exactly on the pane's edge counts as in view.
    return p.x >= 0.0f && p.x <= getContentSize().width && p.y >= 0.0f && p.y <= getContentSize().height;
}

// In plane mode the image is fitted again, which drops the user's zoom and pan. Otherwise the view
// stays, and the present zoom or distance becomes ratio 1.
void isViewerImage::postCameraChanged()
{
    isRenderWindow::postCameraChanged();
    if (_imageData == nullptr || !_imageData->isValid() || _imageActor == nullptr ||
        getContentSize().width < 1.0f || getContentSize().height < 1.0f) {
        return;
    }
    if (_imageActor->isPlaneMode()) {
        if (isVolumeData()) {
            int dims[3];
            float spacing[3];
            _imageData->getDimensions(dims);
            _imageData->getSpacing(spacing);
            // The box and the orientation have to belong together: the volume's box goes with the
            // actor's orientation, a single slice with 0.
            fitCamera(dims, spacing, _imageData->getImageToWorld(), _imageActor->getOrientation());
        } else if (isSliceInfo* slice = _imageActor->getSliceInfo()) {
            const int dims[3] = {slice->width, slice->height, 1};
            const float spacing[3] = {slice->spacingX, slice->spacingY, 0.0f};
            fitCamera(dims, spacing, slice->sliceToWorld, 0);
        }
    }
    isCamera* camera = getSceneCamera();
    setZoomReference(camera->isPerspective() ? camera->getState().targetDistance : camera->getZoom());
}

void isViewerImage::visit(cocos2d::Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    isRenderWindow::visit(renderer, parentTransform, parentFlags);
    if (_overlayDirty) {
        // Cleared before the rebuild, so that a request raised during it is kept for the next
        // frame. The actor's texts are posted afterwards, when the new overlay is there to take
        // them.
        _overlayDirty = false;
        buildOverlay(true);
        if (_imageActor != nullptr) {
            _imageActor->postOverlayTexts();
        }
    }
}

} // namespace isImageSDK
