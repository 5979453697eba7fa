/*
 * Shows one slice of an image data object in a pane and posts the texts that go with it. Pixels
 * pass from the data through the plane filter (one of the volume's own planes) or the reslice
 * filter (a freely turned plane), then through the slice filter to the image node; _planeMode
 * tells which of the two is connected. Setters change the filter in use and ask the node to
 * redraw, and the node pulls the chain when it draws. Missing pixels are requested from the reader
 * heading the chain, whose notification later causes another pull.
 */
#include "isActorImage.h"

#include "isDcmScan.h"
#include "isImageData.h"
#include "isImageFilter.h"
#include "isImagePlane.h"
#include "isImageReslice2D.h"
#include "isImageSlice.h"
#include "isNodeImage.h"
#include "isNodeImageByShader.h"
#include "isOrientationLabels.h"
#include "isRegionStatistics.h"
#include "isRenderWindow.h"
#include "isSliceInfo.h"
#include "isSliceTexture.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace isImageSDK {

namespace {

// Sums of the character codes of a slice's first row and column letters and
// their opposites, which name the anatomical plane it lies in.
constexpr int kAxialLetterSum = 'L' + 'R' + 'A' + 'P';
constexpr int kSagittalLetterSum = 'A' + 'P' + 'S' + 'I';
constexpr int kCoronalLetterSum = 'L' + 'R' + 'S' + 'I';

enum class PlaneKind { OTHER, AXIAL, SAGITTAL, CORONAL };

PlaneKind planeKindOf(const isSliceInfo& slice)
{
    const cocos2d::Mat4& m = slice.sliceToWorld;
    char letters[kOrientationLabelCount];
    getOrientationLabels(slice.patientPosture, slice.patientDirection, cocos2d::Vec3(m.m[0], m.m[1], m.m[2]),
                         cocos2d::Vec3(m.m[4], m.m[5], m.m[6]), letters);
    // Groups: row 0-2, column 3-5, opposite row 6-8, opposite column 9-11.
    const int sum = letters[0] + letters[3] + letters[6] + letters[9];
    switch (sum) {
    case kAxialLetterSum: return PlaneKind::AXIAL;
    case kSagittalLetterSum: return PlaneKind::SAGITTAL;
    case kCoronalLetterSum: return PlaneKind::CORONAL;
    default: return PlaneKind::OTHER;
    }
}

// "S:12.0mm" / "I:..." style text: the positive letters with the value when
// it is above 0, else the negative ones with its magnitude. 0 - v, not -v,
// so that 0 reads "0.0" rather than "-0.0".
std::string sideText(const char* positive, const char* negative, float value)
{
    char buffer[64];
    if (value > 0.0f) {
        std::snprintf(buffer, sizeof(buffer), "%s:%.1fmm", positive, static_cast<double>(value));
    } else {
        // -7.5 with "L" and "R" reads "R:7.5mm"; exactly 0 comes here too.
        std::snprintf(buffer, sizeof(buffer), "%s:%.1fmm", negative, static_cast<double>(0.0f - value));
    }
    return buffer;
}

// A turned plane's place along its normal: the distance of the plane from
// the patient's origin, named by the two axes the normal leans to ("SR").
// The world-to-patient placement only swaps and flips axes, so the distance
// read in world space is the patient's.
std::string obliqueSideText(int posture, int direction, const cocos2d::Mat4& plane)
{
    cocos2d::Vec3 normal(plane.m[8], plane.m[9], plane.m[10]);
    // A zero normal has no direction to normalise or name, so the label stays empty.
    if (normal.isZero()) {
        return std::string();
    }
    normal.normalize();
    char letters[kOrientationLabelCount];
    getOrientationLabels(posture, direction, normal, normal, letters);
    // Groups: 0-2 the direction, 6-8 its opposite.
    return sideText(letters, letters + 6, normal.dot(cocos2d::Vec3(plane.m[12], plane.m[13], plane.m[14])));
}

// The factor by which adjustWindow scales a drag, chosen by pixel type.
float windowStep(int32_t pixelType)
{
    switch (pixelType) {
    case IS_PIXEL_INT16:
    case IS_PIXEL_UINT16: return isActorImage::kWindowStep16Bit;
    case IS_PIXEL_FLOAT32: return isActorImage::kWindowStepFloat;
    default: return isActorImage::kWindowStepOther;
    }
}

} // namespace

isActorImage* isActorImage::create()
{
    auto* actor = new isActorImage();
    if (!actor->init()) {
        // The count is still 1, so this destroys the actor, and the destructor's cleanup takes
        // down whatever init had built.
        actor->release();
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

isActorImage::~isActorImage()
{
    isActorImage::cleanup();
}

bool isActorImage::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    // A second init on the same actor lets go of the earlier chain before the members are
    // overwritten.
    releasePipeline();
    // The plain node serves as fallback both when shaders are unsupported and when the shader node
    // cannot be made.
    isNodeImage* node = isNodeImageByShader::isShaderSupported() ? isNodeImageByShader::create() : nullptr;
    if (node == nullptr) {
        node = isNodeImage::create();
    }
    _clut = isClut::create();
    _sliceFilter = isImageSlice::create();
    _resliceFilter = isImageReslice2D::create();
    _planeFilter = isImagePlane::create();
    if (node == nullptr || _clut == nullptr || _sliceFilter == nullptr || _resliceFilter == nullptr ||
        _planeFilter == nullptr) {
        // Not retained yet, so the pointer is dropped before releasePipeline could give back a
        // reference that was never taken. The filters differ: the reference they come with from
        // create is the one kept, which is why no retain follows for them below.
        _clut = nullptr; // autoreleased
        releasePipeline();
        return false;
    }
    _clut->retain();
    _imageNode = node;
    _imageNode->retain();
    _imageNode->setTexture(kPlaceholderTexture);
    _imageNode->setAnchorPoint(cocos2d::Vec2::ZERO);
    addSceneNode(_imageNode);
    _imageNode->setClut(_clut);

    _slabThickness = 1.0f;
    _resliceMode = 1;
    _orientation = IS_PLANE_ACROSS_Z;
    _planeMode = true;
    _sliceIndex = 0;
    // The wiring that _planeMode = true stands for: plane filter, slice filter, node.
    _sliceFilter->setInputData(_planeFilter->getOutputData());
    _imageNode->setSource(_sliceFilter);
    _postingEnabled = true;
    // The reader tells the requester, in its own scope, that a file arrived.
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        this, static_cast<cocos2d::Ref*>(this),
        [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
            onNotification(sender, id, data);
        },
        NSUI::CMD_SLICE_LOADED);
    return true;
}

void isActorImage::releasePipeline()
{
    if (_imageNode != nullptr) {
        // The node holds the slice filter: let go of it first, so the chain
        // ends with the filters below.
        _imageNode->setSource(nullptr);
        _imageNode->release();
        _imageNode = nullptr;
    }
    // Each pointer ends as null, so cleanup followed by the destructor can run this twice.
    CC_SAFE_RELEASE_NULL(_sliceFilter);
    CC_SAFE_RELEASE_NULL(_imageData);
    CC_SAFE_RELEASE_NULL(_resliceFilter);
    CC_SAFE_RELEASE_NULL(_planeFilter);
    CC_SAFE_RELEASE_NULL(_clut);
}

void isActorImage::cleanup()
{
    isActorObject::cleanup();
    // The observers go before the filters, so no late notification reaches a chain that is already
    // gone.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    releasePipeline();
}

// The window's own address is the scope for what this actor posts. It is null while detached, and
// the posting methods then stay silent.
void* isActorImage::windowScope() const
{
    return getWindow();
}

void isActorImage::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    void* scope = windowScope();
    if (_clut != nullptr) {
        _clut->setNotifyScope(scope);
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Just these two ids are dropped; the slice-loaded observer from init is scoped to the actor
    // itself and has to survive a change of window.
    centre->removeObserver(NSUI::CMD_VOLUME_LOADING, this);
    centre->removeObserver(NSUI::CMD_ROI_MEASURE_TEXT, this);
    if (scope != nullptr) {
        centre->addObserver(
            this, scope,
            [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
                onNotification(sender, id, data);
            },
            NSUI::CMD_ROI_MEASURE_TEXT);
        // Every series reader posts its arrivals unscoped; the data key
        // picks ours.
        centre->addObserver(
            this, nullptr,
            [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
                onNotification(sender, id, data);
            },
            NSUI::CMD_VOLUME_LOADING);
    }
    if (_imageNode != nullptr) {
        _imageNode->setScope(scope);
    }
}

void isActorImage::setVisible(bool visible)
{
    isActorObject::setVisible(visible);
    if (_imageNode != nullptr) {
        _imageNode->setVisible(visible);
    }
}

void isActorImage::setImageData(isImageData* data)
{
    if (data == _imageData || _planeFilter == nullptr) {
        return;
    }
    // Retained before the old object is released, in case the old one holds the last reference to
    // the new.
    CC_SAFE_RETAIN(data);
    CC_SAFE_RELEASE(_imageData);
    _imageData = data;
    // Both filters let go of the old data, and the chain returns to plane wiring even if a turned
    // plane was showing.
    _planeFilter->setInputData(nullptr);
    _resliceFilter->setInputData(nullptr);
    _planeMode = true;
    _sliceFilter->setInputData(_planeFilter->getOutputData());
    _planeFilter->setInputData(data);
    if (data != nullptr) {
        data->updateGeometry();
        // The first slice supplies the window the new data opens with.
        if (const isSliceInfo* first = data->peekSlice(0)) {
            // The table's mode decides whether the window stays in floats.
            isSliceTexture::prepareClut(*_clut, first->pixelType);
            _clut->setWindow(first->windowWidth, first->windowCenter);
        }
    }
    _sliceIndex = 0;
    if (data != nullptr) {
        // When the previous data left another orientation, this call also picks the middle plane.
        // When the orientation is already across Z it leaves the index alone, so the next line
        // sets it in either case.
        setOrientation(IS_PLANE_ACROSS_Z);
        setSliceIndex(middlePlane());
    }
    // Needed above all for null data, where neither call above has run.
    showChangedPlane();
    // Posted even if the orientation is the same as before, because the data behind it is new.
    // postText cancels a pending one, so a post from setOrientation is not doubled.
    std::string json;
    setInt(json, "orient", orientWireValue(IS_PLANE_ACROSS_Z));
    postText(NSUI::CMD_SLICE_ORIENT_CHANGED, json, NSUI::kBatchQueue);
}

int isActorImage::planeCount()
{
    // With -1 as the count, every index fails the range test in setSliceIndex.
    return _planeFilter != nullptr ? _planeFilter->getSliceCount() : -1;
}

int isActorImage::middlePlane()
{
    // 25 planes give 12 and a single plane gives 0. No planes give 0 as well, which setSliceIndex
    // then finds out of range.
    return std::max(0, planeCount() / 2);
}

void isActorImage::setSliceIndex(int index)
{
    if (_imageData == nullptr) {
        setVisible(false);
        return;
    }
    // A turned plane has no index; setOrientation is the way back to one that has.
    if (!_planeMode) {
        return;
    }
    // Stored before the range test: an index outside the planes hides the image, and
    // isSliceIndexValid reports on the stored value afterwards.
    _sliceIndex = index;
    const int count = planeCount();
    if (index < 0 || index >= count) {
        setVisible(false);
        return;
    }
    _planeFilter->setIndex(index);
    setVisible(true);
    showChangedPlane();

    isImageData* plane = _planeFilter->getOutputData();
    // The plane filter has to run for the new index before its output slice can be examined.
    plane->update();
    const isSliceInfo* slice = plane->peekSlice(0);
    if (slice == nullptr) {
        return;
    }
    // The acquire read makes pixels written before a matching release store of the flag visible to
    // this thread.
    if (!slice->pixelsLoaded.load(std::memory_order_acquire)) {
        requestPixels(*slice);
    }
    updateSideLabel(*slice);

    // Listeners count from 1: plane 0 of 25 is posted as index 1, count 25.
    std::string countJson;
    setInt(countJson, "index", index + 1);
    setInt(countJson, "count", count);
    postText(NSUI::CMD_SLICE_COUNT_TEXT, countJson, NSUI::kFrameQueue);
    std::string indexJson;
    setInt(indexJson, "index", index + 1);
    postText(NSUI::CMD_SLICE_INDEX_CHANGED, indexJson, NSUI::kBatchQueue);
}

void isActorImage::requestPixels(const isSliceInfo& slice)
{
    // Follows the chain upstream to its source, since only a reader can fetch a file. With any
    // other head there is nothing to ask, and the slice stays as it is.
    isFilterObject* head = _planeFilter;
    while (head->getUpstream() != nullptr) {
        head = head->getUpstream();
    }
    if (!head->isReader()) {
        return;
    }
    if (auto* reader = dynamic_cast<isImageFilter*>(head)) {
        reader->update();
        // The reader answers in this actor's own scope (9108).
        reader->requestFile(this, slice.filePath);
    }
}

void isActorImage::updateSideLabel(const isSliceInfo& slice)
{
    cocos2d::Vec3 position = slice.getPosition();
    // Moved into the patient's axes first, where z grows towards S, x towards L and y towards P,
    // so that the sign picks the letter. An axial slice at z = -42.5 reads "I:42.5mm".
    applyPatientPosition(slice.patientPosture, slice.patientDirection, position);
    switch (planeKindOf(slice)) {
    case PlaneKind::AXIAL: _sideLabel = sideText("S", "I", position.z); break;
    case PlaneKind::SAGITTAL: _sideLabel = sideText("L", "R", position.x); break;
    case PlaneKind::CORONAL: _sideLabel = sideText("P", "A", position.y); break;
    case PlaneKind::OTHER: _sideLabel.clear(); break;
    }
    // Posted even when empty, so that the text of the previous slice does not remain on an oblique
    // one.
    postSideLabel();
}

void isActorImage::postSideLabel()
{
    if (void* scope = windowScope()) {
        NSUI::NSNotificationCenter::getInstance()->postStringNotification(this, NSUI::CMD_OVERLAY_POSITION,
                                                                          _sideLabel, scope, NSUI::kBatchQueue);
    }
}

void isActorImage::setOrientation(int orientation)
{
    if (_imageData == nullptr || orientation < IS_PLANE_ACROSS_Z || orientation > IS_PLANE_ACROSS_Y) {
        return;
    }
    // Noted now, because enterPlaneMode sets _planeMode and the branch below still needs to know
    // that a turned plane was left.
    const bool entering = !_planeMode;
    if (entering) {
        // Has to come before setSliceIndex, which ignores calls while a turned plane is shown.
        enterPlaneMode();
    }
    if (orientation != _orientation) {
        _planeFilter->setOrientation(orientation);
        _orientation = static_cast<isPlaneOrientation>(orientation);
        std::string json;
        setInt(json, "orient", orientWireValue(_orientation));
        postText(NSUI::CMD_SLICE_ORIENT_CHANGED, json, NSUI::kBatchQueue);
        // Another orientation has its own number of planes, so the old index means nothing there
        // and the view starts in the middle.
        setSliceIndex(middlePlane());
    } else if (entering) {
        // Back from a turned plane to the same one: its measurements return.
        std::string json;
        setInt(json, "orient", orientWireValue(_orientation));
        postText(NSUI::CMD_SLICE_ORIENT_CHANGED, json, NSUI::kBatchQueue);
    }
    // One voxel deep along the new normal: x for sagittal, y for coronal.
    float slab = 1.0f;
    // With a spacing of 0.5 x 0.5 x 3 the slab is 3 across Z and 0.5 across X or Y. Data that is
    // not a volume keeps 1.
    if (_imageData->isVolume()) {
        float spacing[3];
        _imageData->getSpacing(spacing);
        slab = _orientation == IS_PLANE_ACROSS_X   ? spacing[0]
               : _orientation == IS_PLANE_ACROSS_Y ? spacing[1]
                                                   : spacing[2];
    }
    setSlabThickness(slab);
}

void isActorImage::enterPlaneMode()
{
    // The data feeds one of the two filters at a time, so the reslice filter lets go of it as the
    // plane filter takes it.
    _planeFilter->setInputData(_imageData);
    _resliceFilter->setInputData(nullptr);
    _sliceFilter->setInputData(_planeFilter->getOutputData());
    // Mode and thickness may have changed while the turned plane was shown, when only the reslice
    // filter was told.
    _planeFilter->setSlabMode(_resliceMode);
    _planeFilter->setSlabThickness(_slabThickness);
    // A new input starts the filter at plane 0; the stored index is where
    // the pane was.
    _planeFilter->setIndex(_sliceIndex);
    _planeMode = true;
}

void isActorImage::resetView()
{
    if (_imageData == nullptr) {
        return;
    }
    setOrientation(IS_PLANE_ACROSS_Z);
    // setOrientation recentres only on a change of orientation; this covers a pane already across
    // Z that was scrolled away from the middle.
    setSliceIndex(middlePlane());
}

bool isActorImage::isSliceIndexValid()
{
    // A turned plane has no index that could be out of range, so it counts as valid.
    return !_planeMode || (_sliceIndex >= 0 && _sliceIndex < planeCount());
}

void isActorImage::setSliceFromPoint(float x, float y, float z)
{
    if (_planeMode && _planeFilter != nullptr) {
        setSliceIndex(_planeFilter->getIndexOfPoint(x, y, z));
    }
}

void isActorImage::setSlabThickness(float mm)
{
    // Kept here as well as in the filter, because the other filter receives it when the mode
    // switches.
    _slabThickness = mm;
    if (_planeFilter == nullptr) {
        return;
    }
    if (_planeMode) {
        _planeFilter->setSlabThickness(mm);
    } else {
        _resliceFilter->setSlabThickness(mm);
    }
    showChangedPlane();
    if (void* scope = windowScope()) {
        NSUI::NSNotificationCenter::getInstance()->postFloatNotification(this, NSUI::CMD_OVERLAY_THICKNESS, mm, scope,
                                                                         NSUI::kBatchQueue);
    }
}

void isActorImage::setResliceMode(int mode)
{
    if (mode == _resliceMode || _planeFilter == nullptr) {
        return;
    }
    _resliceMode = mode;
    // The cast gives both arms of the conditional one pointer type.
    isImageFilter* inUse = _planeMode ? static_cast<isImageFilter*>(_planeFilter) : _resliceFilter;
    if (_planeMode) {
        _planeFilter->setSlabMode(mode);
    } else {
        _resliceFilter->setSlabMode(mode);
    }
    inUse->setModified();
    showChangedPlane();
}

void isActorImage::setObliqueMatrix(const cocos2d::Mat4& matrix)
{
    if (_imageData == nullptr) {
        return;
    }
    // An index outside the planes may have hidden the image; a turned plane does not depend on
    // that index.
    setVisible(true);
    // The rewiring happens once, on leaving the volume's own planes. Further matrices while the
    // plane is being turned only replace the reslice matrix below.
    if (_planeMode) {
        _planeFilter->setInputData(nullptr);
        _resliceFilter->setInputData(_imageData);
        _sliceFilter->setInputData(_resliceFilter->getOutputData());
        _resliceFilter->setSlabMode(_resliceMode);
        _resliceFilter->setSlabThickness(_slabThickness);
        _planeMode = false;
        std::string json;
        // Index -1 with count 0 stands for a plane outside the numbering.
        setInt(json, "index", -1);
        setInt(json, "count", 0);
        postText(NSUI::CMD_SLICE_COUNT_TEXT, json, NSUI::kFrameQueue);
        // A turned plane is none of the volume's planes: the measurements of
        // the plane it left are not on it (the planes post theirs again when
        // the pane comes back).
        std::string orient;
        setInt(orient, "orient", kNoPlaneOrient);
        postText(NSUI::CMD_SLICE_ORIENT_CHANGED, orient, NSUI::kBatchQueue);
    }
    _imageData->updateGeometry();
    cocos2d::Mat4 worldToImage = _imageData->getImageToWorld();
    // An image matrix without an inverse leaves the previous reslice matrix and label in place.
    if (!worldToImage.inverse()) {
        return;
    }
    // Read from right to left: the given matrix takes plane coordinates to the world, then
    // worldToImage takes them into the image. With an unrotated image whose origin is at world x =
    // 100, a plane at world x = 130 ends up at x = 30.
    const cocos2d::Mat4 reslice = worldToImage * matrix;
    _resliceFilter->setResliceMatrix(reslice.m);
    showChangedPlane();
    // Uses the world matrix and not the reslice one, as the label measures from the patient's
    // origin and not from the image's corner.
    _sideLabel = obliqueSideText(_imageData->getPatientPosture(), _imageData->getPatientDirection(), matrix);
    postSideLabel();
}

// Runs the chain in use up to the slice filter, pixels included; getSliceInfo does the same with
// geometry alone, for callers that need only size and placement. The slice is not retained for the
// caller, and null means no data or no valid output.
isSliceInfo* isActorImage::getCurrentSlice()
{
    if (_imageData == nullptr || _sliceFilter == nullptr) {
        return nullptr;
    }
    isImageData* out = _sliceFilter->getOutputData();
    out->update();
    if (!out->isValid() || out->peekSliceCount() == 0) {
        return nullptr;
    }
    return out->peekSlice(0);
}

isSliceInfo* isActorImage::getSliceInfo()
{
    if (_imageData == nullptr || _sliceFilter == nullptr) {
        return nullptr;
    }
    isImageData* out = _sliceFilter->getOutputData();
    out->updateGeometry();
    if (!out->isValid() || out->peekSliceCount() == 0) {
        return nullptr;
    }
    return out->peekSlice(0);
}

// Looks one step ahead of the slice filter, at the output of whichever of the plane and reslice
// filters is connected. Reading a value needs the pixels; the centre and the corners need geometry
// only.
isSliceInfo* isActorImage::firstInputSlice(bool withPixels)
{
    isImageData* in = _sliceFilter != nullptr ? _sliceFilter->getInput() : nullptr;
    if (in == nullptr) {
        return nullptr;
    }
    if (withPixels) {
        in->update();
    } else {
        in->updateGeometry();
    }
    return in->peekSlice(0);
}

int isActorImage::getPixelValue(const cocos2d::Vec3& point, float& value)
{
    const isSliceInfo* slice = _imageData != nullptr ? firstInputSlice(true) : nullptr;
    if (slice == nullptr) {
        return 0;
    }
    // The inverse takes the world point into the slice's own plane, x along the row and y along
    // the column in units of the spacing, which is the form valueAt is given. Without an inverse
    // the answer is 0 and value is not written here.
    cocos2d::Mat4 worldToSlice = slice->sliceToWorld;
    if (!worldToSlice.inverse()) {
        return 0;
    }
    cocos2d::Vec3 local;
    worldToSlice.transformPoint(point, &local);
    return isRegionStatistics::valueAt(frameGrid(*slice, 0), local.x, local.y, value) ? 1 : 0;
}

isRegionStatistics::Grid isActorImage::frameGrid(const isSliceInfo& slice, int frame)
{
    isRegionStatistics::Grid grid;
    grid.pixels = slice.getLoadedPixels();
    grid.pixelType = slice.pixelType;
    grid.width = slice.width;
    grid.height = slice.height;
    grid.spacingX = slice.spacingX;
    grid.spacingY = slice.spacingY;
    const int frames = std::max<int>(1, slice.frameCount);
    // For 512 x 512 frames of 2-byte samples, frame 2 starts 2 * 512 * 512 * 2 = 1048576 bytes in.
    // The factors are widened to size_t before multiplying, so large stacks do not overflow an
    // int. A frame number out of range leaves the grid on the first frame.
    if (grid.pixels != nullptr && frame > 0 && frame < frames) {
        grid.pixels += static_cast<size_t>(frame) * static_cast<size_t>(slice.width) *
                       static_cast<size_t>(slice.height) * static_cast<size_t>(bytesPerSample(slice.pixelType));
    }
    return grid;
}

void isActorImage::getSliceCenter(cocos2d::Vec3& out)
{
    out = cocos2d::Vec3::ZERO;
    const isSliceInfo* slice = firstInputSlice(false);
    if (slice == nullptr) {
        return;
    }
    // Measured between the centres of the first and last pixel, hence width - 1: 512 pixels at 0.5
    // give 511 * 0.5 * 0.5 = 127.75.
    const cocos2d::Vec3 middle(static_cast<float>(slice->width - 1) * slice->spacingX * 0.5f,
                               static_cast<float>(slice->height - 1) * slice->spacingY * 0.5f, 0.0f);
    slice->sliceToWorld.transformPoint(middle, &out);
}

bool isActorImage::getSliceCorners(float out[12])
{
    const isSliceInfo* slice = firstInputSlice(false);
    if (slice == nullptr) {
        return false;
    }
    // The centre of the last pixel, not its outer edge: 512 pixels at 0.5 give 256 - 0.5 = 255.5.
    const float right = static_cast<float>(slice->width) * slice->spacingX - slice->spacingX;
    const float bottom = static_cast<float>(slice->height) * slice->spacingY - slice->spacingY;
    const cocos2d::Vec3 corners[4] = {{0.0f, 0.0f, 0.0f}, {right, 0.0f, 0.0f}, {right, bottom, 0.0f},
                                      {0.0f, bottom, 0.0f}};
    // The corners go round the slice from its first pixel, three floats each, which fills all 12.
    // When there is no slice the array is left untouched.
    for (int i = 0; i < 4; ++i) {
        cocos2d::Vec3 world;
        slice->sliceToWorld.transformPoint(corners[i], &world);
        out[i * 3 + 0] = world.x;
        out[i * 3 + 1] = world.y;
        out[i * 3 + 2] = world.z;
    }
    return true;
}

void isActorImage::setWindow(float width, float centre)
{
    if (_clut == nullptr) {
        return;
    }
    _clut->setWindow(width, centre);
    // Node and table are set up by init and dropped by releasePipeline together, so having the
    // table means having the node.
    _imageNode->onWindowChanged();
}

void isActorImage::adjustWindow(float dx, float dy)
{
    if (_imageData == nullptr || _clut == nullptr) {
        return;
    }
    _imageData->updateGeometry();
    const isSliceInfo* first = _imageData->peekSlice(0);
    if (first == nullptr) {
        return;
    }
    const float step = windowStep(first->pixelType);
    dx *= step;
    dy *= step;
    const int width = static_cast<int>(_clut->getWindowWidth());
    const int centre = static_cast<int>(_clut->getWindowCentre());
    double newWidth = 0.0;
    double newCentre = 0.0;
    // A PET window of width 10 and centre 5 has its lower edge at 5 - 5 = 0 and qualifies. A
    // scaled dy of 1.5 moves the centre to 6.5 and the width to 13, so the window becomes 0 to 13.
    // dx plays no part here, and the centre never drops below 2.
    if (first->modality == IS_MODALITY_PT && centre - width * 0.5 <= 1.0) {
        // PET windows keep their lower edge at 0: dragging moves the top.
        newCentre = std::max(2.0, centre + static_cast<double>(dy));
        newWidth = newCentre * 2.0;
    } else {
        // Elsewhere dx widens or narrows the window, down to the least width, and dy shifts its
        // centre.
        newWidth = std::max(static_cast<double>(kMinWindowWidth), width + static_cast<double>(dx));
        newCentre = centre + static_cast<double>(dy);
    }
    setWindow(static_cast<float>(newWidth), static_cast<float>(newCentre));
}

void isActorImage::setColorTable(const unsigned char rgb[kColorTableBytes])
{
    if (_clut == nullptr || rgb == nullptr) {
        return;
    }
    uint32_t* table = _clut->getColorTable();
    for (int i = 0; i < isClut::kColorCount; ++i) {
        const uint32_t r = rgb[i * 3 + 0];
        const uint32_t g = rgb[i * 3 + 1];
        const uint32_t b = rgb[i * 3 + 2];
        // Red goes in the top byte and full opacity in the lowest: (255, 128, 0) becomes
        // 0xFF8000FF.
        table[i] = (r << 24) | (g << 16) | (b << 8) | 0xffu;
    }
    // The entries were written in place, so the node has to be told that they changed.
    _imageNode->onColorTableChanged();
}

void isActorImage::setClutCurve(isClut::Curve curve)
{
    if (_clut == nullptr) {
        return;
    }
    if (_clut->getCurve() != curve) {
        _clut->setCurve(curve);
        _clut->setDirty(true);
        // Without automatic updating the dirty flag is left set and the table is not rebuilt here.
        if (_clut->isAutoUpdate()) {
            _clut->updateTable();
        }
    }
    _imageNode->onColorTableChanged();
}

// Posts thickness, position and window again from the stored state, without changing or
// recomputing the image.
void isActorImage::postOverlayTexts()
{
    void* scope = windowScope();
    if (_imageData == nullptr || _clut == nullptr || scope == nullptr) {
        return;
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    centre->postFloatNotification(this, NSUI::CMD_OVERLAY_THICKNESS, _slabThickness, scope, NSUI::kBatchQueue);
    centre->postStringNotification(this, NSUI::CMD_OVERLAY_POSITION, _sideLabel, scope, NSUI::kBatchQueue);
    _imageData->updateGeometry();
    const isSliceInfo* first = _imageData->peekSlice(0);
    std::string json;
    // Float pixels can have a narrow window, so its values go out as text with one decimal, such
    // as "2.5". Other types send whole numbers.
    if (first != nullptr && first->pixelType == IS_PIXEL_FLOAT32) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.1f", static_cast<double>(_clut->getWindowWidth()));
        setString(json, "ww", buffer);
        std::snprintf(buffer, sizeof(buffer), "%.1f", static_cast<double>(_clut->getWindowCentre()));
        setString(json, "wl", buffer);
    } else {
        setInt(json, "ww", static_cast<int>(_clut->getWindowWidth()));
        setInt(json, "wl", static_cast<int>(_clut->getWindowCentre()));
    }
    centre->postStringNotification(this, NSUI::CMD_OVERLAY_WW_WL, json, scope, NSUI::kFrameQueue);
}

void isActorImage::postText(unsigned int id, const std::string& json, bool batch)
{
    void* scope = windowScope();
    // Without a window nobody listens: a null scope would reach the
    // unscoped observers of the id instead.
    if (!_postingEnabled || scope == nullptr) {
        return;
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // A waiting post of the same id is replaced, so quick scrolling delivers the latest index and
    // not each one passed on the way.
    centre->cancelPending(this, id, scope);
    centre->postStringNotification(this, id, json, scope, batch);
}

void isActorImage::onNotification(cocos2d::Ref* /*sender*/, unsigned int id, NSUI::NSNotificationData* data)
{
    // The sender is never read: the centre does not keep it alive.
    switch (id) {
    case NSUI::CMD_SLICE_LOADED: onSliceLoaded(data); break;
    case NSUI::CMD_VOLUME_LOADING: onVolumeLoading(data); break;
    case NSUI::CMD_ROI_MEASURE_TEXT: onRegionRequest(data); break;
    default: break;
    }
}

// For pixels that arrived later: no filter setting has changed, so the filter in use is marked
// modified and the node's source dirty. showChangedPlane only asks for a redraw and would not be
// enough.
void isActorImage::repull()
{
    if (_planeMode) {
        _planeFilter->setModified();
    } else {
        _resliceFilter->setModified();
    }
    _imageNode->setSourceDirty(true);
}

void isActorImage::showChangedPlane()
{
    if (_imageNode != nullptr) {
        _imageNode->setNeedsRedraw();
    }
}

void isActorImage::onSliceLoaded(NSUI::NSNotificationData* data)
{
    if (data == nullptr || !_planeMode) {
        return;
    }
    const isSliceInfo* slice = getCurrentSlice();
    // Getting the slice has already run the chain; if its pixels are there by now, nothing is left
    // to do.
    if (slice == nullptr || slice->pixelsLoaded.load(std::memory_order_acquire)) {
        return;
    }
    // The notification carries a folded 32-bit key of the file path. A file belonging to a slice
    // already scrolled past does not match and causes no pull.
    if (static_cast<int32_t>(foldedKey(slice->filePath)) == data->getIndexValue()) {
        repull();
    }
}

void isActorImage::onVolumeLoading(NSUI::NSNotificationData* data)
{
    // This id is heard from all series readers, so arrivals for other data are dropped by
    // comparing keys.
    if (data == nullptr || _imageData == nullptr ||
        static_cast<int32_t>(foldedKey(_imageData->getDataKey())) != data->getIndexValue()) {
        return;
    }
    if (void* scope = windowScope()) {
        // The reader's data is passed on unchanged, now in the window's scope, so that this pane's
        // overlay can show it.
        NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_OVERLAY_ROI_TEXT, data, scope,
                                                                     NSUI::kBatchQueue);
    }
    // An axial plane is one file and hears 9108 when that file arrives.
    // Sagittal and coronal planes cross every file and claim their pixels
    // present all along, as does an oblique plane once the volume is
    // complete: they fill in as files arrive, pulled at most once a frame
    // (the node pulls at its draw).
    if (!_planeMode || _orientation != IS_PLANE_ACROSS_Z) {
        repull();
    }
}

} // namespace isImageSDK
