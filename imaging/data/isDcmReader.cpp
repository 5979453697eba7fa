/*
 * Reads a single DICOM file into one slice record and converts its decoded pixels to the type the
 * viewer stores. An update resets the output, then readFile takes the tags, decodes the pixels,
 * picks the pixel type and adds the record, in that order, because the type depends on both the
 * tags and the decoded type. A failure before the record is added leaves the output empty. The two
 * conversion functions share one test for values that need no rescale and one choice of
 * signedness, so whole-file and in-place conversion agree.
 */
#include "isDcmReader.h"

#include "isDcmFileInfo.h"
#include "isImageData.h"
#include "isPixelRescale.h"

#include "dcmReader.h"

#include "base/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace isImageSDK {

namespace {

// The slice record's metadata from the file's tags: everything but the
// pixels, the pixel type and the PET date-times.
void fillSliceInfo(const isDcmFileInfo& info, isSliceInfo& slice)
{
    slice.width = info.columns;
    slice.height = info.rows;
    slice.spacingX = info.spacingX;
    slice.spacingY = info.spacingY;
    slice.hasPixelSpacing = info.hasPixelSpacing;
    slice.frameCount = info.frameCount;
    slice.patientPosture = info.patientPosture;
    slice.patientDirection = info.patientDirection;
    slice.sliceToWorld = info.sliceToWorld;
    // An unknown Patient Position (or none, outside CT, PET and MR) leaves
    // the slice without a trustworthy place in space.
    slice.hasPosition = info.geometryValid && info.patientPositionUsable;
    slice.patientName = info.patientName;
    slice.modality = info.modality;
    slice.rescaleIntercept = info.rescaleIntercept;
    slice.rescaleSlope = info.rescaleSlope;
    slice.windowWidth = info.windowWidth;
    slice.windowCenter = info.windowCenter;
    slice.greyCode = info.greyCode;
    // 1 is male and 2 female; 3 takes in both 'U' and the 0 of an absent tag.
    slice.patientSex = info.sex == 'M' ? 1 : info.sex == 'F' ? 2 : 3;
    // Weight and size are copied only when present, so an absent tag leaves the record's own
    // default instead of the 0 in info.
    if (info.hasWeight) {
        slice.patientWeight = info.patientWeight;
    }
    if (info.hasSize) {
        slice.patientSize = info.patientSize;
    }
    slice.scanOptions = info.scanOptions;
    slice.triggerValue = info.triggerValue;
    if (info.modality == IS_MODALITY_PT) {
        slice.decayFactor = info.decayFactor;
        slice.decayCorrection = info.decayCorrection;
        slice.totalDose = info.totalDose;
        slice.suvScaleFactor = info.suvScaleFactor;
        slice.halfLife = info.halfLife;
        slice.petUnits = info.petUnits;
    }
}

// Grey codes 1 and 3: the decoded words are signed.
isPixelRescale::Source sourceOf(const isSliceInfo& slice)
{
    return slice.greyCode == 1 || slice.greyCode == 3 ? isPixelRescale::Source::signedValues
                                                      : isPixelRescale::Source::unsignedValues;
}

// 16-bit values the slope and intercept leave as they are.
bool isStoredAsDecoded(const isSliceInfo& slice)
{
    // Whole parts are compared: slope 1 with intercept 0 passes and the words are copied, while
    // slope 1 with intercept -1024 fails and goes through the rescale.
    return std::trunc(slice.rescaleSlope) == 1.0f && std::trunc(slice.rescaleIntercept) == 0.0f;
}

} // namespace

isDcmReader* isDcmReader::create()
{
    return createOwned(new (std::nothrow) isDcmReader());
}

bool isDcmReader::init()
{
    if (!isImageFilter::init()) {
        return false;
    }
    _path.clear();
    return true;
}

bool isDcmReader::isReader() const
{
    return true;
}

void isDcmReader::setFileName(const std::string& path)
{
    // The new path is not compared with the old one, so setting the same name again also makes the
    // next update read the file afresh.
    _path = path;
    setModified();
}

void isDcmReader::updateGeometry()
{
    // The reset comes before reading, so that a file that cannot be shown does not leave the
    // previous file's slice in the output.
    isImageData* output = resetOutputGeometry();
    if (output != nullptr) {
        readFile(output);
    }
}

void isDcmReader::readFile(isImageData* output)
{
    dcmSDK::dcmReader reader;
    if (!reader.setFile(_path.c_str())) {
        return;
    }
    // One buffer serves both readTags and readPetTiming; each requires the full kTagBufferBytes.
    char buffer[isDcmFileInfo::kTagBufferBytes];
    isDcmFileInfo info;
    info.readTags(reader, buffer);
    if (!info.hasColumns || !info.hasRows) {
        return;
    }

    isSliceInfo slice;
    slice.filePath = _path;
    fillSliceInfo(info, slice);
    // Read again into the record: date-time fields the file does not give
    // keep the record's defaults (1 January 1900), not the cache's zeros.
    if (info.modality == IS_MODALITY_PT) {
        isDcmFileInfo::readPetTiming(reader, buffer, slice.acquisitionTime, slice.injectionTime, slice.hasPetTiming);
    }

    dcmSDK::dcmReader::PixelType libraryType = dcmSDK::dcmReader::PIXEL_UINT8;
    int count = 0;
    const char* pixels = reader.readDicomPixelPointer(libraryType, count);
    if (pixels == nullptr || count < 1) {
        return;
    }
    // Has to follow the decoding, since libraryType is set by readDicomPixelPointer.
    const int32_t pixelType = info.choosePixelType(libraryType);
    if (pixelType == isDcmFileInfo::kNoPixelType) {
        return;
    }
    slice.pixelType = pixelType;
    slice.pixelsLoaded = true;
    // The metadata must be complete by now. From here on the work is done on the record in the
    // output, not on the local slice, and convertPixels writes into that record's pixels.
    isSliceInfo* added = output->copySlice(slice);
    if (added == nullptr) {
        return;
    }
    // Widened before multiplying: 512 x 512 x 10000 frames is 2,621,440,000, more than a 32-bit
    // int holds.
    const int64_t expected = int64_t(added->width) * added->height * added->frameCount;
    if (count != expected) {
        cocos2d::log("isDcmReader: %s decodes to %d values where its header gives %lld; the rest stay black",
                     _path.c_str(), count, static_cast<long long>(expected));
    }
    convertPixels(pixels, libraryType, count, *added);
    added->pixelsLoaded = true;
}

bool isDcmReader::convertPixels(const char* source, int libraryType, int count, isSliceInfo& slice)
{
    if (source == nullptr || slice.pixels == nullptr || count < 1) {
        return false;
    }
    // Negative sizes are raised to 0 before the cast; as size_t, -1 would become a huge count and
    // defeat the limits below.
    const size_t expected = size_t(std::max(slice.width, 0)) * size_t(std::max(slice.height, 0)) *
                            size_t(std::max<int>(slice.frameCount, 0));
    // Never read past the decoded values nor write past the slice.
    const size_t librarySampleBytes = libraryType == 1 ? 2 : libraryType == 2 ? 3 : 1;
    // Bytes, not values: 262,144 decoded RGB values are 786,432 bytes.
    const size_t sourceBytes = size_t(count) * librarySampleBytes;

    switch (slice.pixelType) {
    case IS_PIXEL_UINT8:
        std::memcpy(slice.pixels, source, std::min(expected, sourceBytes));
        return true;
    case IS_PIXEL_RGB24:
        // Three bytes a pixel on both sides, so the slice's limit is expected x 3 while
        // sourceBytes already includes the factor.
        std::memcpy(slice.pixels, source, std::min(expected * 3, sourceBytes));
        return true;
    case IS_PIXEL_INT16:
    case IS_PIXEL_UINT16: {
        // The rescale functions and the plain copy below read two bytes a value, so one-byte or
        // RGB input is refused before anything is written.
        if (libraryType != 1) {
            return false;
        }
        // Counted in values, unlike the byte limits of the 8-bit and RGB cases; the copy below
        // doubles it.
        const size_t values = std::min(expected, size_t(count));
        if (isStoredAsDecoded(slice)) {
            std::memcpy(slice.pixels, source, values * 2);
            return true;
        }
        const auto* from = reinterpret_cast<const unsigned char*>(source);
        if (slice.pixelType == IS_PIXEL_INT16) {
            // A stored 1000 with slope 1 and intercept -1024 becomes -24. The signedness of the
            // input comes from the grey code, not from the type written.
            isPixelRescale::toInt16(from, values, sourceOf(slice), slice.rescaleSlope, slice.rescaleIntercept,
                                    slice.pixels);
        } else {
            isPixelRescale::toUint16(from, values, sourceOf(slice), slice.rescaleSlope, slice.rescaleIntercept,
                                     slice.pixels);
        }
        return true;
    }
    case IS_PIXEL_FLOAT32: {
        // There is no plain-copy shortcut here: even with slope 1 and intercept 0, two-byte words
        // must be widened to four-byte floats.
        if (libraryType != 1) {
            return false;
        }
        const size_t values = std::min(expected, size_t(count));
        isPixelRescale::toFloat32(reinterpret_cast<const unsigned char*>(source), values, sourceOf(slice),
                                  slice.rescaleSlope, slice.rescaleIntercept, slice.pixels);
        return true;
    }
    default:
        return false;
    }
}

bool isDcmReader::convertPixelsInPlace(unsigned char* values, size_t count, const isSliceInfo& slice)
{
    // In place works only where the stored value is as wide as the decoded word; a float would
    // overwrite the next, still unread, word.
    if (slice.pixelType != IS_PIXEL_INT16 && slice.pixelType != IS_PIXEL_UINT16) {
        return false;
    }
    // True here means that the values already are what they should be, or that there are none.
    if (values == nullptr || count == 0 || isStoredAsDecoded(slice)) {
        return true;
    }
    // The values are overwritten, so a part that arrives piecemeal must be passed once only: with
    // intercept -1024 a second pass would subtract 1024 again.
    if (slice.pixelType == IS_PIXEL_INT16) {
        isPixelRescale::toInt16InPlace(values, count, sourceOf(slice), slice.rescaleSlope, slice.rescaleIntercept);
    } else {
        isPixelRescale::toUint16InPlace(values, count, sourceOf(slice), slice.rescaleSlope, slice.rescaleIntercept);
    }
    return true;
}

} // namespace isImageSDK
