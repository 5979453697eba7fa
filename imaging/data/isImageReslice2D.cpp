/*
 * Works out an oblique plane when its matrix is set and samples it later, when the filter chain is
 * pulled. setResliceMatrix measures the volume's box on the plane and stores the shifted matrix,
 * output size, pixel spacing and slab layout. updateGeometry only writes these stored results into
 * a slice record, and copyData passes them with the voxel buffer to the sampling code. The input
 * therefore has to be linked before its matrix is set, and getResliceMatrix returns the shifted
 * matrix, not the one passed in.
 */
#include "isImageReslice2D.h"

#include "isImageData.h"
#include "isResliceAxisAligned.h"
#include "isResliceKernels.h"

#include "base/Console.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace isImageSDK {

namespace {

// No output side is larger than the largest texture the viewers can show;
// a matrix that asks for more is refused rather than allocated.
constexpr double kMaxOutputSide = 16384.0;

// The distance along column a that advances one voxel along the voxel axis
// the column runs most along (earlier axes win ties); 0 for a null column.
// The plane's samples: a trilinear plane along the volume's axes takes the
// per-axis tables (the same samples, little work each), every other plane
// the general kernel.
template <typename T>
void resliceInto(const isResliceVolume& volume, const isResliceParams& params)
{
    // The axis-aligned path reports whether it took the plane; false falls through to the general
    // kernel. Tricubic planes skip it, and so do null buffers, which the general kernel is left to
    // handle.
    if (params.interpolation != 2 && volume.voxels != nullptr && params.pixels != nullptr &&
        resliceAxisAligned::reslice<T>(static_cast<const T*>(volume.voxels), volume.dims, volume.spacing,
                                       saturateCast<T>(params.background), params)) {
        return;
    }
    resliceVolume<T>(volume, params);
}

// Dividing by the spacing turns the column into voxels per axis, and the largest entry sets the
// pace. Column (0.6, 0.8, 0) with spacing (0.5, 0.5, 2) gives (1.2, 1.6, 0), so the step is 1 /
// 1.6 = 0.625 mm, which moves 0.5 mm or one voxel along y. Scaling the column changes length and
// dominant entry alike, so the step stays the same. The spacing must already be known to be
// positive.
double stepAlongColumn(const float* a, const float spacing[3])
{
    const double u[3] = {a[0] / static_cast<double>(spacing[0]), a[1] / static_cast<double>(spacing[1]),
                         a[2] / static_cast<double>(spacing[2])};
    double dominant = u[0];
    if (std::fabs(u[1]) > std::fabs(dominant)) {
        dominant = u[1];
    }
    if (std::fabs(u[2]) > std::fabs(dominant)) {
        dominant = u[2];
    }
    if (dominant == 0.0) {
        return 0.0;
    }
    const double length = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    return length / std::fabs(dominant);
}

} // namespace

isImageReslice2D* isImageReslice2D::create()
{
    return createOwned(new (std::nothrow) isImageReslice2D());
}

bool isImageReslice2D::init()
{
    if (!isImageFilter::init()) {
        return false;
    }
    _outputWidth = 1;
    _outputHeight = 1;
    _outputSpacing[0] = _outputSpacing[1] = _outputSpacing[2] = 1.0f;
    _interpolation = IS_INTERPOLATION_TRILINEAR;
    _resliceMatrix = cocos2d::Mat4::IDENTITY;
    _background = 0.0f;
    _slabMode = IS_SLAB_MAX;
    _slabSamples = 1;
    _normalSpacing = 1.0f;
    _slabThickness = 0.01f;
    return true;
}

void isImageReslice2D::setInputData(isImageData* in)
{
    isImageFilter::setInputData(in);
    if (in == nullptr) {
        return;
    }
    // The input's geometry is brought up to date first, because the pixel type read here and the
    // dimensions and spacing read through setResliceMatrix depend on it. The base class has linked
    // the input by then, which setResliceMatrix needs to size the output.
    in->updateGeometry();
    switch (in->getPixelType()) {
    case IS_PIXEL_INT16: _background = -1024.0f; break;
    case IS_PIXEL_UINT8:
    case IS_PIXEL_FLOAT32:
    case IS_PIXEL_UINT16: _background = 0.0f; break;
    default: break;
    }
    setResliceMatrix(cocos2d::Mat4::IDENTITY.m);
}

void isImageReslice2D::setResliceMatrix(const float m[16])
{
    cocos2d::Mat4 candidate(m);
    bool finite = true;
    for (int i = 0; i < 16; ++i) {
        finite = finite && std::isfinite(m[i]);
    }
    // Mat4::inverse works in place, so a copy is inverted and the candidate stays intact. The
    // finite test comes first in the condition, so a NaN or infinity never reaches the inversion.
    cocos2d::Mat4 inverse = candidate;
    if (!finite || !inverse.inverse()) {
        cocos2d::log("isImageReslice2D::setResliceMatrix: kept the previous plane of '%s': the new matrix is %s",
                     getName().c_str(), finite ? "singular" : "not finite");
        return;
    }
    // updateOutputGeometry reads and rewrites _resliceMatrix, so the candidate is stored before
    // the call and rolled back if it is refused. Without a volume the matrix is kept as given and
    // no output is sized.
    const cocos2d::Mat4 previous = _resliceMatrix;
    _resliceMatrix = candidate;
    const bool hasVolume = _input != nullptr && _input->isVolume();
    if (hasVolume && !updateOutputGeometry()) {
        _resliceMatrix = previous;
        return;
    }
    setModified();
}

bool isImageReslice2D::updateOutputGeometry()
{
    if (_input == nullptr || !_input->isVolume()) {
        return false;
    }
    int dims[3];
    float spacing[3];
    _input->getDimensions(dims);
    _input->getSpacing(spacing);
    for (int a = 0; a < 3; ++a) {
        // Written as a negated comparison so that a NaN spacing is refused too; the spacing is a
        // divisor in stepAlongColumn.
        if (!(spacing[a] > 0.0f) || !std::isfinite(spacing[a])) {
            cocos2d::log("isImageReslice2D::setResliceMatrix: kept the previous plane of '%s': the volume's "
                         "spacing %g x %g x %g mm is not positive",
                         _input->getName().c_str(), spacing[0], spacing[1], spacing[2]);
            return false;
        }
    }
    // The reslice matrix maps plane coordinates to volume millimetres; its inverse takes the
    // corners of the volume's box onto the plane.
    cocos2d::Mat4 toPlane = _resliceMatrix;
    if (!toPlane.inverse()) {
        return false;
    }
    // The box runs between voxel centres, hence one less than the dimension: 512 columns at 0.5 mm
    // span 255.5 mm.
    const double extent[3] = {static_cast<double>(dims[0] - 1) * spacing[0],
                              static_cast<double>(dims[1] - 1) * spacing[1],
                              static_cast<double>(dims[2] - 1) * spacing[2]};
    double minX = 1e10;
    double minY = 1e10;
    double maxX = -1e10;
    double maxY = -1e10;
    const float* n = toPlane.m;
    for (int corner = 0; corner < 8; ++corner) {
        // Corners in the order (0,0,0), (Ex,0,0), (Ex,Ey,0), (0,Ey,0), then
        // the same at Ez.
        const int bits = corner & 3;
        const double cx = (bits == 1 || bits == 2) ? extent[0] : 0.0;
        const double cy = bits >= 2 ? extent[1] : 0.0;
        const double cz = corner >= 4 ? extent[2] : 0.0;
        // The matrix is column-major, so elements 0, 4, 8 and 12 form its first row. The distance
        // from the plane is not computed, because only the covered rectangle matters.
        const double x = n[0] * cx + n[4] * cy + n[8] * cz + n[12];
        const double y = n[1] * cx + n[5] * cy + n[9] * cz + n[13];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    cocos2d::Mat4 shift;
    cocos2d::Mat4::createTranslation(static_cast<float>(minX), static_cast<float>(minY), 0.0f, &shift);
    // Multiplying on the right applies the shift in plane coordinates, so the directions and the
    // plane's depth stay and only the origin slides within the plane. With identity axes and
    // origin (10, 20, 5), the minima are -10 and -20 and the origin becomes (0, 0, 5). Passing the
    // shifted matrix in again finds minima of about 0 and so hardly moves it.
    const cocos2d::Mat4 shifted = _resliceMatrix * shift;

    double steps[3];
    for (int a = 0; a < 3; ++a) {
        steps[a] = stepAlongColumn(shifted.m + 4 * a, spacing);
        if (!(steps[a] > 0.0)) {
            cocos2d::log("isImageReslice2D::setResliceMatrix: kept the previous plane of '%s': column %d of the "
                         "matrix has no direction",
                         _input->getName().c_str(), a);
            return false;
        }
    }
    // Samples, not steps: both edges of the extent are sampled, so the
    // volume's last row and column appear on the plane.
    const double columns = std::trunc((maxX - minX) / steps[0] + 0.5) + 1.0;
    const double rows = std::trunc((maxY - minY) / steps[1] + 0.5) + 1.0;
    // The limit is tested while the sizes are still doubles, since converting an out-of-range
    // double to int32_t is undefined. The negated form refuses NaN as well.
    if (!(columns <= kMaxOutputSide && rows <= kMaxOutputSide)) {
        cocos2d::log("isImageReslice2D::setResliceMatrix: kept the previous plane of '%s': the plane would be "
                     "%.0f x %.0f pixels, more than %.0f a side",
                     _input->getName().c_str(), columns, rows, kMaxOutputSide);
        return false;
    }

    // Members are written only from here on, after the last check that can fail, so a refused
    // plane leaves the earlier geometry whole.
    _resliceMatrix = shifted;
    for (int a = 0; a < 3; ++a) {
        _outputSpacing[a] = static_cast<float>(steps[a]);
    }
    _outputWidth = static_cast<int32_t>(columns);
    _outputHeight = static_cast<int32_t>(rows);
    // Keeps the one-voxel step along the normal before the slab step may replace
    // _outputSpacing[2]. setSlabThickness counts from this value, so repeated calls do not build
    // on an earlier slab step. With a 1 mm normal step and 5 mm thickness there are 5 samples, 5 /
    // 4 = 1.25 mm apart.
    _normalSpacing = _outputSpacing[2];
    _slabSamples = slabSampleCount(_slabThickness, _outputSpacing[2]);
    if (_slabSamples > 1) {
        _outputSpacing[2] = _slabThickness / static_cast<float>(_slabSamples - 1);
    }
    return true;
}

void isImageReslice2D::setSlabThickness(float mm)
{
    // Stored even when the count falls back to 1, because the next accepted matrix derives its
    // slab from this thickness and its own normal step.
    _slabThickness = mm;
    if (!(_normalSpacing > 0.0f)) {
        cocos2d::log("isImageReslice2D::setSlabThickness: slab of 1 sample for '%s': the normal spacing %g mm is "
                     "not positive",
                     getName().c_str(), _normalSpacing);
    }
    _slabSamples = slabSampleCount(mm, _normalSpacing);
    if (_slabSamples > 1) {
        _outputSpacing[2] = mm / static_cast<float>(_slabSamples - 1);
    }
    setDataModified(true);
}

void isImageReslice2D::setSlabMode(int mode)
{
    if (mode == _slabMode) {
        return;
    }
    _slabMode = mode;
    setDataModified(true);
}

void isImageReslice2D::setInterpolation(int interpolation)
{
    if (interpolation == _interpolation) {
        return;
    }
    _interpolation = interpolation;
    setDataModified(true);
}

void isImageReslice2D::updateGeometry()
{
    isImageData* out = pullInputGeometry();
    if (out == nullptr) {
        return;
    }
    if (!_input->isValid() || !_input->isVolume()) {
        return;
    }
    const isSliceInfo* first = _input->peekSlice(0);
    if (first == nullptr || first->pixelType == IS_PIXEL_RGB24) {
        return;
    }
    isSliceInfo record;
    record.width = std::max(1, _outputWidth);
    record.height = std::max(1, _outputHeight);
    record.spacingX = _outputSpacing[0];
    record.spacingY = _outputSpacing[1];
    record.pixelType = first->pixelType;
    // Read from right to left: plane millimetres to volume millimetres, then to world.
    record.sliceToWorld = _input->getImageToWorld() * _resliceMatrix;
    record.patientPosture = first->patientPosture;
    record.patientDirection = first->patientDirection;
    record.modality = first->modality;
    record.rescaleIntercept = first->rescaleIntercept;
    record.rescaleSlope = first->rescaleSlope;
    record.windowWidth = first->windowWidth;
    record.windowCenter = first->windowCenter;
    record.greyCode = first->greyCode;
    out->copySlice(record);
}

void isImageReslice2D::copyData(isImageData* in, isImageData* out)
{
    if (!refreshOutput(in, out)) {
        return;
    }
    isSliceInfo* target = out->peekSlice(0);
    if (target == nullptr || target->pixels == nullptr) {
        return;
    }
    isResliceParams params;
    params.pixels = target->pixels;
    params.width = target->width;
    params.height = target->height;
    params.spacingX = _outputSpacing[0];
    params.spacingY = _outputSpacing[1];
    params.pixelType = target->pixelType;
    // The sampler works in the volume's millimetre frame, so it gets the reslice matrix alone,
    // without the world transform used in the slice record.
    params.sliceToWorld = _resliceMatrix;
    params.slabMode = _slabMode;
    params.slabSamples = _slabSamples;
    params.slabStep = _outputSpacing[2];
    params.interpolation = _interpolation;
    params.background = _background;

    isResliceVolume volume;
    volume.voxels = in->getScalarPointer();
    // The sampler reads the whole buffer; while the background loader still
    // fills slices of it, the plane waits for the arrival that completes it.
    if (volume.voxels != nullptr && !in->isEverySliceLoaded()) {
        target->pixelsLoaded = false;
        return;
    }
    // Set before the remaining checks, so a plane left blank by one of them counts as loaded and
    // does not wait for further slices.
    target->pixelsLoaded = true;
    in->getDimensions(volume.dims);
    in->getSpacing(volume.spacing);
    if (volume.voxels == nullptr) {
        cocos2d::log("isImageReslice2D::copyData: left the plane of '%s' blank: the volume is not held in one "
                     "buffer",
                     in->getName().c_str());
        return;
    }
    // The switch below casts the voxel buffer to the plane's pixel type, which was taken from the
    // first slice in the geometry pass; a differing type would make the kernel misread the voxels.
    if (in->getPixelType() != target->pixelType) {
        cocos2d::log("isImageReslice2D::copyData: left the plane of '%s' blank: the volume is of pixel type %d, "
                     "the plane of %d",
                     in->getName().c_str(), in->getPixelType(), target->pixelType);
        return;
    }
    switch (target->pixelType) {
    case IS_PIXEL_UINT8: resliceInto<unsigned char>(volume, params); break;
    case IS_PIXEL_INT16: resliceInto<short>(volume, params); break;
    case IS_PIXEL_FLOAT32: resliceInto<float>(volume, params); break;
    case IS_PIXEL_UINT16: resliceInto<unsigned short>(volume, params); break;
    default: break;
    }
}

} // namespace isImageSDK
