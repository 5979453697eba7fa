/*
 * Brings a volume, a camera and the display settings together into one rendered frame. The
 * main-loop setters only record values and raise flags; renderFrame picks them up at the start of
 * the next frame. Its order matters: the tables come first because they give the space-leaping
 * grid its threshold, then the grid, then the buffer size, footprint and light, and castRays last.
 * setVolume must come before a setCamera that goes through the model, since it keeps the inverse
 * matrix used there. Settings cross threads under _pendingMutex or as atomics.
 */
#include "vrRayCaster.h"

#include "vrSpaceLeaping.h"
#include "vrSpaceLeapingFloat.h"

#include "isImageTypes.h"

#include "base/Console.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using cocos2d::Mat4;
using cocos2d::Vec3;

namespace isImageSDK {

namespace {

// One size fits both table layouts: 256 x 256 pre-integrated segments, or one entry for each int16
// value.
constexpr int kTableEntries = 65536;

// The trilinear weights never change: one table (4 MB) serves every caster.
const std::vector<float>& sharedTrilinearWeights()
{
    // Built at the first call, and only once even if several threads arrive together. The vector
    // never changes afterwards, so the raw pointer each caster keeps into it stays valid.
    static const std::vector<float> weights = makeTrilinearWeights();
    return weights;
}

const char* pixelTypeName(int32_t pixelType)
{
    switch (pixelType) {
    case IS_PIXEL_UINT8: return "unsigned 8-bit";
    case IS_PIXEL_INT16: return "signed 16-bit";
    case IS_PIXEL_FLOAT32: return "float";
    case IS_PIXEL_UINT16: return "unsigned 16-bit";
    case IS_PIXEL_RGB24: return "RGB";
    default: return "unknown";
    }
}

// A float taken to int after it is kept inside [lo, hi] (a corner projected
// from just in front of the eye can lie far beyond any int).
int32_t truncatedWithin(float v, float lo, float hi)
{
    // The negated test also sends NaN to lo. Casting NaN or a float beyond the int range is
    // undefined, so both bounds are applied before the cast.
    if (!(v >= lo)) {
        return static_cast<int32_t>(lo);
    }
    return static_cast<int32_t>(v <= hi ? v : hi);
}

} // namespace

vrRayCaster::vrRayCaster()
    : _workTable(kTableEntries, vrTransferEntry{0.0f, 0.0f, 0.0f, 0.0f})
{
    _sampleVolume.weights = sharedTrilinearWeights().data();
    _sampleVolume.interpolation = 1;
    _camera = isCamera::create();
    if (_camera != nullptr) {
        _camera->retain();
    }
    // The kernels read the table through this raw pointer. _workTable gets its full size in the
    // constructor and is only overwritten in place later; resizing it would leave the pointer
    // dangling.
    _tables.workTable = _workTable.data();
}

vrRayCaster::~vrRayCaster()
{
    if (_camera != nullptr) {
        _camera->release();
    }
}

const vrSpaceLeapingBase* vrRayCaster::getSpaceLeaping() const
{
    // Reads the owner's own grid, not the owner's getter, so borrowing works one level deep. An
    // owner that itself borrows has dropped its grid, and this would return null.
    return _leapingOwner != nullptr ? _leapingOwner->_spaceLeaping.get() : _spaceLeaping.get();
}

vrSpaceLeapingBase* vrRayCaster::getSpaceLeaping()
{
    return _leapingOwner != nullptr ? _leapingOwner->_spaceLeaping.get() : _spaceLeaping.get();
}

void vrRayCaster::borrowSpaceLeaping(vrRayCaster* owner)
{
    // Naming the caster itself counts as null. Going back to its own grid leaves the caster
    // without one until setVolume accepts a volume anew, and renderFrame draws nothing meanwhile.
    _leapingOwner = owner != this ? owner : nullptr;
    if (_leapingOwner != nullptr) {
        _spaceLeaping.reset();
    }
}

void vrRayCaster::borrowJobMemory(vrRayCaster* owner)
{
    _jobOwner = owner != this ? owner : nullptr;
    if (_jobOwner != nullptr) {
        _jobs.release();
    }
}

vrRayJobArray& vrRayCaster::jobStore()
{
    return _jobOwner != nullptr ? _jobOwner->_jobs : _jobs;
}

void vrRayCaster::markSlicesLoaded(int32_t first, int32_t last)
{
    // Before a grid exists the announcement is dropped. A borrowing caster passes it on to the
    // owner's grid.
    if (vrSpaceLeapingBase* leaping = getSpaceLeaping()) {
        leaping->markSlicesLoaded(first, last);
    }
}

bool vrRayCaster::setVolume(const vrVolumeInfo* info, vrVolumeFill fill)
{
    // Volumes are compared by address. Changing the spacing or matrix inside the same vrVolumeInfo
    // therefore has no effect here; passing null first makes the caster read it again.
    if (info == _volume) {
        return _volume != nullptr;
    }
    if (info != nullptr) {
        const char* refusal = nullptr;
        if (info->pixelType == IS_PIXEL_RGB24 || !isValidPixelType(info->pixelType)) {
            refusal = "pixels of this type have no scalar to classify";
        } else if (info->voxels == nullptr) {
            refusal = "it has no voxels";
        } else if (info->dimensions[0] < 1 || info->dimensions[1] < 1 || info->dimensions[2] < 1) {
            refusal = "a dimension is empty";
        }
        if (refusal != nullptr) {
            cocos2d::log("vrRayCaster::setVolume: cannot render the %s volume %dx%dx%d \"%s\": %s",
                         pixelTypeName(info->pixelType), info->dimensions[0], info->dimensions[1],
                         info->dimensions[2], info->name.c_str(), refusal);
            // A refused volume takes the same path as null, so the volume shown before is dropped
            // too instead of staying on screen under the wrong data.
            info = nullptr;
        }
    }
    _volume = info;
    if (info == nullptr) {
        _sampleVolume.voxels = nullptr;
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        _dims[axis] = static_cast<float>(info->dimensions[axis]);
    }
    _inverseModel = info->modelMatrix.getInversed();
    const auto kind = info->pixelType == IS_PIXEL_FLOAT32 ? vrSpaceLeapingBase::Kind::Float
                                                           : vrSpaceLeapingBase::Kind::Integer;
    // A borrowed grid is left alone, as it is the owner's to fill. An own grid is reused while the
    // kind matches and replaced when, say, float voxels follow int16 ones.
    if (_leapingOwner == nullptr) {
        if (_spaceLeaping == nullptr || _spaceLeaping->getKind() != kind) {
            if (kind == vrSpaceLeapingBase::Kind::Float) {
                _spaceLeaping = std::make_unique<vrSpaceLeapingFloat>();
            } else {
                _spaceLeaping = std::make_unique<vrSpaceLeaping>();
            }
        }
        _spaceLeaping->setVolume(info);
        if (fill == vrVolumeFill::Loading) {
            _spaceLeaping->startEmpty();
        }
    }
    // The finest axis sets the sampling step: spacings of 0.7, 0.7 and 1.5 mm give 0.7.
    _sampleStepMm = std::min({info->spacingMm[0], info->spacingMm[1], info->spacingMm[2]});
    _stepLimit = -1;
    _sampleVolume.dimensions[0] = info->dimensions[0];
    _sampleVolume.dimensions[1] = info->dimensions[1];
    _sampleVolume.dimensions[2] = info->dimensions[2];
    // Widened before multiplying, because voxel counts outgrow 32 bits: 2048 x 2048 x 1024 is
    // already 4294967296.
    _sampleVolume.sliceSize = static_cast<int64_t>(info->dimensions[0]) * info->dimensions[1];
    _sampleVolume.voxelCount = _sampleVolume.sliceSize * info->dimensions[2];
    for (int axis = 0; axis < 3; ++axis) {
        _sampleVolume.spacing[axis] = info->spacingMm[axis];
        _sampleVolume.inverseSpacing[axis] = 1.0 / info->spacingMm[axis];
    }
    _sampleVolume.voxels = info->voxels;
    _sampleVolume.pixelType = info->pixelType;
    {
        // The window's threshold must reach the new grid, and mode 3's table
        // depends on the pixel kind.
        std::lock_guard<std::mutex> guard(_pendingMutex);
        _windowDirty.store(true);
        _tablesClean.store(false);
    }
    return true;
}

void vrRayCaster::setCamera(isCamera* viewerCamera, bool throughModel)
{
    // Copying the caster's camera onto itself is refused, since with throughModel each call would
    // push it through the inverse matrix once more.
    if (viewerCamera == nullptr || viewerCamera == _camera || _camera == nullptr) {
        return;
    }
    _camera->setPerspective(viewerCamera->isPerspective());
    _camera->setZoom(viewerCamera->getZoom());
    // The viewport is cut to whole units here, so the projection and the image size that
    // renderFrame derives from it rest on the same numbers.
    _camera->setProjection(viewerCamera->getFOV(), std::trunc(viewerCamera->getViewportWidth()),
                           std::trunc(viewerCamera->getViewportHeight()), viewerCamera->getNearPlane(),
                           viewerCamera->getFarPlane(), viewerCamera->getAdditionalProjection());
    Vec3 eye = viewerCamera->getPosition3D();
    Vec3 target = viewerCamera->getTarget();
    Vec3 up = viewerCamera->getUpVector();
    if (throughModel) {
        _inverseModel.transformPoint(&eye);
        _inverseModel.transformPoint(&target);
        // The up vector is a direction, so it takes the matrix without its translation, unlike the
        // two points above.
        _inverseModel.transformVector(&up);
    }
    _camera->moveTo(eye, target, up);
}

void vrRayCaster::setColorTable(const unsigned char rgb[768])
{
    std::lock_guard<std::mutex> guard(_pendingMutex);
    std::memcpy(_colorTable, rgb, sizeof(_colorTable));
    // Raised under the same lock as the copy, so refreshTables can't clear the flag for colours it
    // has not yet taken.
    _colorDirty.store(true);
    _tablesClean.store(false);
}

void vrRayCaster::getColorTable(unsigned char rgb[768]) const
{
    std::lock_guard<std::mutex> guard(_pendingMutex);
    std::memcpy(rgb, _colorTable, sizeof(_colorTable));
}

void vrRayCaster::setWindow(float width, float center)
{
    std::lock_guard<std::mutex> guard(_pendingMutex);
    // Only the last window set before a frame counts; earlier ones are overwritten without ever
    // being built.
    _pendingWidth = width;
    _pendingCenter = center;
    _windowDirty.store(true);
    _tablesClean.store(false);
}

float vrRayCaster::getPendingWidth() const
{
    std::lock_guard<std::mutex> guard(_pendingMutex);
    return _pendingWidth;
}

float vrRayCaster::getPendingCenter() const
{
    std::lock_guard<std::mutex> guard(_pendingMutex);
    return _pendingCenter;
}

void vrRayCaster::setRenderMode(int32_t mode)
{
    std::lock_guard<std::mutex> guard(_pendingMutex);
    _renderMode.store(mode);
    // The mode needs no dirty flag of its own, because refreshTables rebuilds the working table
    // whenever it gets past its first test.
    _tablesClean.store(false);
}

void vrRayCaster::setInterpolation(vrInterpolation interpolation)
{
    // No table depends on the sampler, so nothing is marked for rebuilding.
    _interpolation.store(static_cast<int32_t>(interpolation));
}

float vrRayCaster::getViewportScaleX() const
{
    // _width is -1 until the first frame, which gives 1. A viewport 800 wide drawn into 400 pixels
    // gives 2.
    return _camera != nullptr && _width > 0 ? _camera->getViewportWidth() / static_cast<float>(_width) : 1.0f;
}

float vrRayCaster::getViewportScaleY() const
{
    return _camera != nullptr && _height > 0 ? _camera->getViewportHeight() / static_cast<float>(_height) : 1.0f;
}

void vrRayCaster::refreshTables()
{
    // A look without the lock keeps an unchanged frame cheap. A change that comes just after it
    // leaves the flag false and is picked up at the next frame.
    if (_tablesClean.load()) {
        return;
    }
    bool windowChanged = false;
    bool colorsChanged = false;
    unsigned char colors[768];
    {
        // Take the pending values and clear the flags in one step, so that a
        // change made while the tables are built dirties them again.
        std::lock_guard<std::mutex> guard(_pendingMutex);
        windowChanged = _windowDirty.exchange(false);
        colorsChanged = _colorDirty.exchange(false);
        if (windowChanged) {
            _windowWidth = _pendingWidth;
            _windowCenter = _pendingCenter;
        }
        if (colorsChanged) {
            std::memcpy(colors, _colorTable, sizeof(colors));
        }
        _tablesClean.store(true);
    }
    if (windowChanged) {
        // Width 400 and center 40 give a lower edge of -160 and a scale of 0.6375, so -160 maps to
        // control point 0 and 240 to 255.
        _tables.windowLower = _windowCenter - _windowWidth / 2.0f;
        _tables.windowScale = 255.0f / _windowWidth;
        if (vrSpaceLeapingBase* leaping = getSpaceLeaping()) {
            if (leaping->getKind() == vrSpaceLeapingBase::Kind::Float) {
                // The cast relies on getKind telling the class truthfully, as setVolume creates
                // each kind with its matching class.
                static_cast<vrSpaceLeapingFloat&>(*leaping).setThreshold(_tables.windowLower);
            } else {
                // Kept inside the int16 range before narrowing: a window far
                // below -32768 must not wrap to a high threshold.
                const float lower = std::trunc(_tables.windowLower);
                // Comparing lower with itself fails only for NaN, which becomes 0 here, because
                // NaN has no defined conversion to short.
                const float bounded = lower == lower ? std::fmax(-32768.0f, std::fmin(32767.0f, lower)) : 0.0f;
                leaping->setThreshold(static_cast<short>(bounded));
            }
        }
    }
    if (colorsChanged) {
        _transfer.setColors(colors);
        // The first colour of the table doubles as the background.
        std::memcpy(_tables.backgroundColor, colors, 3);
    }
    buildWorkTable(_volume != nullptr && _volume->pixelType == IS_PIXEL_FLOAT32, _renderMode.load());
}

// Refills the shared table in place from the control points, so the window and colours in
// refreshTables must be applied before this runs.
void vrRayCaster::buildWorkTable(bool floatVolume, int32_t mode)
{
    const vrTransferEntry* points = _transfer.getControlPoints();
    if (mode == 3 && floatVolume) {
        // Cleared first because the control points cover only the start of the table; the rest
        // would keep entries from the mode before.
        std::fill(_workTable.begin(), _workTable.end(), vrTransferEntry{0.0f, 0.0f, 0.0f, 0.0f});
        std::copy(points, points + vrTransferTable::kControlPoints, _workTable.begin());
    } else if (mode == 1 || mode == 2 || mode == 3) {
        _transfer.build();
        const vrTransferEntry* preintegrated = _transfer.getPreintegrated();
        for (int i = 0; i < kTableEntries; ++i) {
            const vrTransferEntry& e = preintegrated[i];
            // Only alpha is scaled, so 51 becomes 0.2, while the colours keep their range.
            _workTable[i] = {e.alpha / 255.0f, e.r, e.g, e.b};
        }
    } else {
        // The counter is an int because a short could never pass 32767 to end the loop. Adding
        // 32768 turns a voxel value into its index, so 0 sits at 32768. With width 400 and center
        // 40, value 141 gives 191.89 and rounds to control point 192.
        for (int v = -32768; v <= 32767; ++v) {
            const vrTransferEntry& e =
                points[windowIndexRounded(static_cast<float>(v), _tables.windowLower, _tables.windowScale)];
            _workTable[v + 32768] = {e.alpha / 255.0f, e.r, e.g, e.b};
        }
    }
    _tableMode = mode;
}

void vrRayCaster::renderFrame()
{
    vrSpaceLeapingBase* leaping = getSpaceLeaping();
    if (_volume == nullptr || _camera == nullptr || leaping == nullptr) {
        return;
    }
    // A cancel left over from before this frame is dropped; only one that arrives from here on can
    // concern it.
    _cancelRequested.store(false);
    _sampleVolume.interpolation = _interpolation.load();
    // Must run before the grid is built, since a changed window passes the grid its new threshold
    // here.
    refreshTables();
    const auto gridStart = std::chrono::steady_clock::now();
    leaping->applyLoadedSlices();
    leaping->build();
    _gridMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gridStart).count();

    const float viewportWidth = _camera->getViewportWidth();
    const float viewportHeight = _camera->getViewportHeight();
    const float factor = _resolutionFactor.load();
    const int32_t width = static_cast<int32_t>(viewportWidth * factor);
    const int32_t height = static_cast<int32_t>(viewportHeight * factor);
    // A tiny factor can truncate a side to zero. The frame is then skipped and the previous image
    // and size stay.
    if (width < 1 || height < 1) {
        return;
    }
    if (width != _width || height != _height) {
        _width = width;
        _height = height;
        // Allocated and zeroed only when the size changes; otherwise the last frame's bytes are
        // still there when castRays starts.
        _rgbBuffer.assign(static_cast<size_t>(width) * height * 3, 0);
        // Taken from the truncated size, not the factor: a viewport of 801 at factor 0.5 has 400
        // pixels, so the ratio is 400 / 801.
        _bufferPerViewport[0] = width / static_cast<double>(viewportWidth);
        _bufferPerViewport[1] = height / static_cast<double>(viewportHeight);
    }
    // A one-pixel-wide image has no spacing between pixels to divide by.
    const float zoom = _camera->getZoom();
    _pixelSize[0] = viewportWidth * zoom / static_cast<double>(std::max(width - 1, 1));
    _pixelSize[1] = viewportHeight * zoom / static_cast<double>(std::max(height - 1, 1));
    computeScreenRect();

    // The light and the eye sit at the camera, in the voxel units the
    // kernels shade in.
    const Vec3 eye = _camera->getPosition3D();
    const Vec3 eyeInVoxels(eye.x / _volume->spacingMm[0], eye.y / _volume->spacingMm[1],
                           eye.z / _volume->spacingMm[2]);
    _light.setPosition(eyeInVoxels);
    _light.setEyePosition(eyeInVoxels);
    castRays();
}

void vrRayCaster::computeScreenRect()
{
    // The box runs from the first voxel's position to the last one's, hence one less than the
    // dimension: 512 voxels at 0.5 mm span 255.5 mm.
    const float extent[3] = {(_dims[0] - 1.0f) * _volume->spacingMm[0], (_dims[1] - 1.0f) * _volume->spacingMm[1],
                             (_dims[2] - 1.0f) * _volume->spacingMm[2]};
    float minX = 99999.0f;
    float minY = 99999.0f;
    float maxX = -99999.0f;
    float maxY = -99999.0f;
    bool behindEye = false;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks the near or far end of one axis: corner 5 is far in
        // x, near in y and far in z.
        const Vec3 world((corner & 1) != 0 ? extent[0] : 0.0f, (corner & 2) != 0 ? extent[1] : 0.0f,
                         (corner & 4) != 0 ? extent[2] : 0.0f);
        if (_camera->isPerspective()) {
            // A corner behind (or level with) the near plane projects folded
            // back across the screen; the footprint is then unknown.
            Vec3 inCamera = world;
            _camera->toCameraSpace(inCamera);
            // The camera looks along negative z, so -z is the depth. The negated test also treats
            // a NaN depth as behind the eye.
            if (!(-inCamera.z >= _camera->getNearPlane())) {
                behindEye = true;
                break;
            }
        }
        Vec3 window;
        _camera->project(world, window);
        const float x = static_cast<float>(window.x * _bufferPerViewport[0]);
        const float y = static_cast<float>(window.y * _bufferPerViewport[1]);
        // Leaves room well outside the image while keeping the later integer arithmetic small: an
        // 800 x 600 buffer allows -3204 to 3204.
        const float limit = 4.0f * static_cast<float>(std::max(_width, _height)) + 4.0f;
        const int32_t tx = truncatedWithin(x, -limit, limit);
        const int32_t ty = truncatedWithin(y, -limit, limit);
        minX = std::min(minX, static_cast<float>(tx));
        maxX = std::max(maxX, static_cast<float>(tx));
        minY = std::min(minY, static_cast<float>(ty));
        maxY = std::max(maxY, static_cast<float>(ty));
    }
    if (behindEye) {
        // One unusable corner makes the whole buffer the footprint, which costs extra rays but
        // cuts off no part of the volume.
        _screenRect = vrScreenRect{0, 0, _width - 1, _height - 1};
        return;
    }
    _screenRect.minX = static_cast<int32_t>(minX);
    _screenRect.maxX = static_cast<int32_t>(maxX);
    // Window y grows upwards and buffer rows grow downwards, so the largest y gives the smallest
    // row: at height 600, y from 50 to 400 becomes rows 200 to 550. The rectangle is not cut to
    // the buffer here, and y 0 gives row 600, one past the last.
    _screenRect.minY = _height - static_cast<int32_t>(maxY);
    _screenRect.maxY = _height - static_cast<int32_t>(minY);
}

} // namespace isImageSDK
