/*
 * Cuts one plane, or a slab of neighbouring planes merged into one, out of a volume, and passes
 * single slices of a series through. The setters only store a choice and raise flags; the work
 * waits until the output is pulled. updateGeometry then makes one output record with the plane's
 * size, spacing and place in patient space, and copyData fills its pixels through a kernel chosen
 * by pixel type. Both stages read the same index, orientation and slab settings, so the record and
 * the pixels describe the same plane.
 */
#include "isImagePlane.h"

#include "isImageData.h"
#include "isPlaneKernels.h"

#include "base/Console.h"
#include "math/Mat4.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace isImageSDK {

namespace {

// The records of a volume as typed sample pointers; false (and a log line)
// when a record does not match the volume's size or type.
template <typename T>
bool collectSlices(isImageData* in, const int dims[3], int pixelType, std::vector<const T*>& slices)
{
    // One pointer per slice, not one scalar pointer, so a volume stored slice by slice is cut the
    // same way as one in a single buffer.
    slices.assign(static_cast<size_t>(dims[2]), nullptr);
    for (int z = 0; z < dims[2]; ++z) {
        const isSliceInfo* record = in->peekSlice(z);
        if (record == nullptr || record->width != dims[0] || record->height != dims[1] ||
            record->pixelType != pixelType) {
            cocos2d::log("isImagePlane::copyData: no plane of '%s': slice %d is missing or is not %d x %d of "
                         "pixel type %d",
                         in->getName().c_str(), z, dims[0], dims[1], pixelType);
            return false;
        }
        // A slice the loader is still filling counts as zeros.
        slices[static_cast<size_t>(z)] = reinterpret_cast<const T*>(record->getLoadedPixels());
    }
    return true;
}

// T must be the sample type that pixelType names: the records are checked against pixelType only,
// and both casts rely on the match. The buffer at out must already have the size of the plane for
// this orientation.
template <typename T>
bool runKernel(isImageData* in, const int dims[3], int pixelType, int orientation, int index, int slabCount,
               int slabMode, unsigned char* out)
{
    std::vector<const T*> slices;
    if (!collectSlices(in, dims, pixelType, slices)) {
        return false;
    }
    return extractPlane(slices, dims, orientation, index, slabCount, slabMode, reinterpret_cast<T*>(out));
}

bool runRgbKernel(isImageData* in, const int dims[3], int orientation, int index, unsigned char* out)
{
    std::vector<const isRgb24*> slices;
    if (!collectSlices(in, dims, IS_PIXEL_RGB24, slices)) {
        return false;
    }
    return extractRgbPlane(slices, dims, orientation, index, reinterpret_cast<isRgb24*>(out));
}

// Mat4 stores its columns one after another, so column 2 fills m[8] to m[11]. A sign of -1 turns
// the axis round.
void setColumn(cocos2d::Mat4& m, int column, const float* source, float sign)
{
    for (int r = 0; r < 4; ++r) {
        m.m[column * 4 + r] = sign * source[r];
    }
}

} // namespace

isImagePlane* isImagePlane::create()
{
    return createOwned(new (std::nothrow) isImagePlane());
}

bool isImagePlane::init()
{
    if (!isImageFilter::init()) {
        return false;
    }
    _slabCount = 1;
    _slabMode = IS_SLAB_MAX;
    _orientation = IS_PLANE_ACROSS_Z;
    // No plane yet: -1 fails the range checks in updateGeometry, so the output stays empty until
    // setInputData or setIndex gives an index.
    _index = -1;
    return true;
}

void isImagePlane::setInputData(isImageData* in)
{
    isImageFilter::setInputData(in);
    // Linking the same input again raises nothing in the base, yet the index
    // goes back to 0: without the flags the output would keep showing the
    // old plane while getIndex() says 0.
    if (_index != 0) {
        _index = 0;
        setModified();
    }
}

void isImagePlane::setOrientation(int orientation)
{
    if (orientation == _orientation) {
        return;
    }
    // The index is kept as it is. Index 300 across x of a 512 x 400 x 120 volume is out of range
    // across z, and the output is then empty until a new index is set.
    _orientation = orientation;
    setModified();
}

void isImagePlane::setIndex(int index)
{
    // Compares first: an unchanged index raises nothing (see the header).
    if (index == _index) {
        return;
    }
    _index = index;
    setModified();
}

void isImagePlane::setSlabMode(int mode)
{
    if (mode == _slabMode) {
        return;
    }
    _slabMode = mode;
    // The mode changes pixel values but not the plane's size or place, so the data flag is raised
    // alone, where index and orientation call setModified.
    setDataModified(true);
}

// Call this after the input and the orientation are set: the millimetres become a count of planes
// by the spacing along the current normal, and only that count is stored. A later change of input
// or orientation does not work it out again.
void isImagePlane::setSlabThickness(double mm)
{
    if (_input == nullptr) {
        return;
    }
    _input->updateGeometry();
    float spacing[3];
    _input->getSpacing(spacing);
    const int axis = _orientation == IS_PLANE_ACROSS_Z ? 2 : (_orientation == IS_PLANE_ACROSS_X ? 0 : 1);
    const double normalSpacing = spacing[axis];
    // Written as a negation so that NaN is caught along with zero and negative spacing.
    if (!(normalSpacing > 0.0)) {
        cocos2d::log("isImagePlane::setSlabThickness: slab of 1 plane for '%s': the spacing along axis %d is %g mm, "
                     "not positive",
                     _input->getName().c_str(), axis, normalSpacing);
    }
    const int count = slabSampleCount(mm, normalSpacing);
    // A thickness that gives the same count raises no flag, so small changes of the setting do not
    // cause a new cut.
    if (count != _slabCount) {
        _slabCount = count;
        setDataModified(true);
    }
}

// The size along the normal: a 512 x 400 x 120 volume has 120 planes across z, 512 across x and
// 400 across y.
int isImagePlane::planeCount(const int dims[3]) const
{
    switch (_orientation) {
    case IS_PLANE_ACROSS_Z: return dims[2];
    case IS_PLANE_ACROSS_X: return dims[0];
    default: return dims[1];
    }
}

// Gives -1 without an input, but 0 for a linked input that is empty.
int isImagePlane::getSliceCount()
{
    if (_input == nullptr) {
        return -1;
    }
    _input->updateGeometry();
    int dims[3];
    _input->getDimensions(dims);
    return planeCount(dims);
}

// Takes a point in patient space back to grid millimetres and measures it along the plane's
// normal. The result is not limited to the existing planes, so compare it with getSliceCount
// before use; -1 also stands for no answer.
int isImagePlane::getIndexOfPoint(double x, double y, double z)
{
    if (_input == nullptr) {
        return -1;
    }
    _input->updateGeometry();
    int dims[3];
    float spacing[3];
    _input->getDimensions(dims);
    _input->getSpacing(spacing);
    // A copy, because inverse() changes the matrix in place and the input's own must stay as it
    // is.
    cocos2d::Mat4 toGrid = _input->getImageToWorld();
    if (!toGrid.inverse()) {
        cocos2d::log("isImagePlane::getIndexOfPoint: no index in '%s': its image-to-world matrix is singular",
                     _input->getName().c_str());
        return -1;
    }
    const float* m = toGrid.m;
    // Multiplies in double by the column-major matrix, with the translation in m[12] to m[14]. The
    // bottom row is left out, as the matrix is taken to be affine.
    const double p[3] = {
        m[0] * x + m[4] * y + m[8] * z + m[12],
        m[1] * x + m[5] * y + m[9] * z + m[13],
        m[2] * x + m[6] * y + m[10] * z + m[14],
    };
    double coordinate = 0.0;
    double step = 0.0;
    switch (_orientation) {
    case IS_PLANE_ACROSS_Z:
        coordinate = p[2];
        step = spacing[2];
        break;
    // With 512 columns 0.5 mm apart, a point at x = 0 has the coordinate 255.5 and gets index 511,
    // and one at 255.5 gets index 0. The shift in buildVolumePlane must count the same way.
    case IS_PLANE_ACROSS_X:
        // Planes count from the high end of x.
        coordinate = static_cast<double>(dims[0] - 1) * spacing[0] - p[0];
        step = spacing[0];
        break;
    default:
        coordinate = p[1];
        step = spacing[1];
        break;
    }
    if (!(step > 0.0)) {
        cocos2d::log("isImagePlane::getIndexOfPoint: no index in '%s': the spacing along the normal is %g mm, "
                     "not positive",
                     _input->getName().c_str(), step);
        return -1;
    }
    // Rounds to the nearest plane inside the grid: 5.2 mm at a 2 mm step is 2.6, plus 0.5 is 3.1,
    // so index 3.
    const double index = std::trunc(coordinate / step + 0.5);
    // Converting a double outside int's range is undefined, so such values end at the nearest
    // limit instead. NaN fails both comparisons and gives the lowest int.
    if (!(index > std::numeric_limits<int>::min() && index < std::numeric_limits<int>::max())) {
        return index > 0.0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    }
    return static_cast<int>(index);
}

void isImagePlane::updateGeometry()
{
    // Null also means that nothing changed, and the old output then stands. Past this point the
    // output has been emptied, so each early return leaves it invalid and copyData stops at
    // refreshOutput.
    isImageData* out = pullInputGeometry();
    if (out == nullptr) {
        return;
    }
    if (!_input->isVolume()) {
        // A series passes its slices through, across z only.
        if (_orientation != IS_PLANE_ACROSS_Z) {
            return;
        }
        // The slices of a series are independent, so there are no neighbours to merge. The slab
        // settings are overwritten, not just ignored: a volume linked later starts from a single
        // plane.
        _slabCount = 1;
        _slabMode = IS_SLAB_MAX;
        int dims[3];
        _input->getDimensions(dims);
        if (_index >= 0 && _index < dims[2]) {
            const isSliceInfo* record = _input->peekSlice(_index);
            if (record != nullptr) {
                out->copySlice(*record);
            }
        }
        return;
    }
    buildVolumePlane(_input, out);
}

void isImagePlane::buildVolumePlane(isImageData* in, isImageData* out)
{
    int dims[3];
    float spacing[3];
    in->getDimensions(dims);
    in->getSpacing(spacing);
    const cocos2d::Mat4& imageToWorld = in->getImageToWorld();
    const int pixelType = in->getPixelType();
    const int posture = in->getPatientPosture();
    const int direction = in->getPatientDirection();
    // The RGB kernel takes no slab, so the stored count is brought back to the one plane it reads.
    if (pixelType == IS_PIXEL_RGB24) {
        _slabCount = 1;
    }

    if (_orientation == IS_PLANE_ACROSS_Z) {
        if (_index < 0 || _index >= dims[2]) {
            return;
        }
        const isSliceInfo* record = in->peekSlice(_index);
        if (record == nullptr) {
            return;
        }
        // Size, spacing and matrix come from the slice's own record, which already holds its place
        // in the stack, so no shift has to be computed as for the other two orientations.
        const int size[3] = {record->width, record->height, 1};
        const float planeSpacing[3] = {record->spacingX, record->spacingY, 1.0f};
        if (out->allocateVolume(size, planeSpacing, record->pixelType, record->patientPosture,
                                record->patientDirection, record->sliceToWorld)) {
            isSliceInfo* plane = out->peekSlice(0);
            plane->copyFrom(*record);
            plane->pixelsLoaded = record->pixelsLoaded.load();
        }
        return;
    }

    cocos2d::Mat4 planeToWorld;
    int size[3] = {0, 0, 1};
    float planeSpacing[3] = {1.0f, 1.0f, 1.0f};
    if (_orientation == IS_PLANE_ACROSS_X) {
        if (_index < 0 || _index >= dims[0]) {
            return;
        }
        cocos2d::Mat4 shift;
        // Index 0 is the plane at the highest x: with 512 columns 0.5 mm apart it is shifted by
        // 511 x 0.5 = 255.5 mm, and index 511 by nothing.
        cocos2d::Mat4::createTranslation(static_cast<float>(dims[0] - _index - 1) * spacing[0], 0.0f, 0.0f, &shift);
        // The shift stands on the right so that it acts in grid millimetres, before the volume's
        // rotation and origin apply.
        const cocos2d::Mat4 p = imageToWorld * shift;
        // Columns: along input z, along input y, the normal along input -x.
        setColumn(planeToWorld, 0, p.m + 8, 1.0f);
        setColumn(planeToWorld, 1, p.m + 4, 1.0f);
        // z cross y points along -x, so the minus sign keeps the handedness of the input's axes.
        // The normal also points the way the index counts, towards lower x.
        setColumn(planeToWorld, 2, p.m + 0, -1.0f);
        setColumn(planeToWorld, 3, p.m + 12, 1.0f);
        // The plane's width runs along z: a 512 x 400 x 120 volume gives a 120 x 400 plane, and
        // the spacings are swapped in the same way.
        size[0] = dims[2];
        size[1] = dims[1];
        planeSpacing[0] = spacing[2];
        planeSpacing[1] = spacing[1];
        planeSpacing[2] = spacing[0];
    } else if (_orientation == IS_PLANE_ACROSS_Y) {
        if (_index < 0 || _index >= dims[1]) {
            return;
        }
        cocos2d::Mat4 shift;
        cocos2d::Mat4::createTranslation(0.0f, static_cast<float>(_index) * spacing[1], 0.0f, &shift);
        const cocos2d::Mat4 p = imageToWorld * shift;
        // Columns: along input z, along input x, the normal along input y.
        setColumn(planeToWorld, 0, p.m + 8, 1.0f);
        setColumn(planeToWorld, 1, p.m + 0, 1.0f);
        // z cross x already points along +y, the way the index counts here, so no sign is turned.
        setColumn(planeToWorld, 2, p.m + 4, 1.0f);
        setColumn(planeToWorld, 3, p.m + 12, 1.0f);
        size[0] = dims[2];
        size[1] = dims[0];
        planeSpacing[0] = spacing[2];
        planeSpacing[1] = spacing[0];
        planeSpacing[2] = spacing[1];
    } else {
        return;
    }
    if (out->allocateVolume(size, planeSpacing, pixelType, posture, direction, planeToWorld)) {
        // This plane crosses all the slices and has no single source record, so it takes its
        // metadata from the first one.
        const isSliceInfo* first = in->peekSlice(0);
        if (first != nullptr) {
            out->peekSlice(0)->copyFrom(*first);
        }
    }
}

void isImagePlane::copyData(isImageData* in, isImageData* out)
{
    if (!refreshOutput(in, out)) {
        return;
    }
    isSliceInfo* plane = out->peekSlice(0);
    if (plane == nullptr || plane->pixels == nullptr) {
        return;
    }
    if (!in->isVolume()) {
        // getSlice pulls the input's pixels, which can also rebuild its records after the copy was
        // sized. The comparison below therefore has to come after it, or the copy could run past
        // the end of a smaller source.
        const isSliceInfo* source = in->getSlice(_index);
        if (source == nullptr || source->pixels == nullptr) {
            return;
        }
        if (source->width != plane->width || source->height != plane->height ||
            source->pixelType != plane->pixelType) {
            cocos2d::log("isImagePlane::copyData: kept the old pixels of slice %d of '%s': it is now %d x %d of "
                         "type %d, the copy %d x %d of type %d",
                         _index, in->getName().c_str(), source->width, source->height, source->pixelType,
                         plane->width, plane->height, plane->pixelType);
            return;
        }
        // A slice the loader is still filling is copied as zeros.
        plane->pixelsLoaded = source->copyLoadedPixels(
            plane->pixels,
            static_cast<size_t>(plane->width) * static_cast<size_t>(plane->height) * bytesPerSample(source->pixelType));
        return;
    }
    copyVolumePixels(in, out);
}

void isImagePlane::copyVolumePixels(isImageData* in, isImageData* out)
{
    // The full pull comes first, because collectSlices only peeks at the records and would
    // otherwise read them before they are up to date.
    in->update();
    int dims[3];
    in->getDimensions(dims);
    const int pixelType = in->getPixelType();
    isSliceInfo* plane = out->peekSlice(0);
    // The plane's buffer was sized for its own type. Writing 4-byte float samples into a plane of
    // 2-byte int16 samples would need twice the room it has.
    if (plane->pixelType != pixelType) {
        cocos2d::log("isImagePlane::copyData: no plane of '%s': the volume is of pixel type %d, its plane of %d",
                     in->getName().c_str(), pixelType, plane->pixelType);
        return;
    }
    bool done = false;
    switch (pixelType) {
    case IS_PIXEL_UINT8:
        done = runKernel<unsigned char>(in, dims, pixelType, _orientation, _index, _slabCount, _slabMode,
                                        plane->pixels);
        break;
    case IS_PIXEL_INT16:
        done = runKernel<short>(in, dims, pixelType, _orientation, _index, _slabCount, _slabMode, plane->pixels);
        break;
    case IS_PIXEL_FLOAT32:
        done = runKernel<float>(in, dims, pixelType, _orientation, _index, _slabCount, _slabMode, plane->pixels);
        break;
    case IS_PIXEL_UINT16:
        done = runKernel<unsigned short>(in, dims, pixelType, _orientation, _index, _slabCount, _slabMode,
                                         plane->pixels);
        break;
    case IS_PIXEL_RGB24:
        done = runRgbKernel(in, dims, _orientation, _index, plane->pixels);
        break;
    // A type without a kernel leaves done false, so the plane's pixels and its loaded flag stay as
    // they were.
    default:
        break;
    }
    // Across z the plane belongs to one input slice and can take over that slice's loaded flag.
    // Across x or y it draws on all the slices, so no single record's flag would describe it.
    if (done && _orientation == IS_PLANE_ACROSS_Z) {
        const isSliceInfo* record = in->peekSlice(_index);
        if (record != nullptr) {
            plane->pixelsLoaded = record->pixelsLoaded.load();
        }
    }
}

} // namespace isImageSDK
