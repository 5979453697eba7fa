/*
 * Answers questions about one slice record from its own fields: it copies out finished pixels,
 * works out sizes, copies metadata and reads placement from sliceToWorld. getByteCount builds on
 * getValueCount, so both treat a negative size alike, and pixel readers go through the
 * pixelsLoaded flag first.
 */
#include "isSliceInfo.h"

#include <cstring>

namespace isImageSDK {

bool isSliceInfo::copyLoadedPixels(unsigned char* out, size_t bytes) const
{
    // The flag is read once, so the bytes written and the result agree even if the loader finishes
    // meanwhile. The caller keeps bytes within getByteCount().
    const unsigned char* loaded = getLoadedPixels();
    if (loaded != nullptr) {
        std::memcpy(out, loaded, bytes);
    } else {
        std::memset(out, 0, bytes);
    }
    return loaded != nullptr;
}

uint64_t isSliceInfo::getValueCount() const
{
    // Each size is clamped before widening, since -1 cast to uint64_t would be huge. 512 x 512 x 1
    // gives 262144 values, and a width of -1 gives 0.
    return uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) *
           uint64_t(frameCount > 0 ? frameCount : 0);
}

uint64_t isSliceInfo::getByteCount() const
{
    return getValueCount() * bytesPerSample(pixelType);
}

void isSliceInfo::copyFrom(const isSliceInfo& src)
{
    if (&src == this) {
        return;
    }
    filePath = src.filePath;
    patientName = src.patientName;
    modality = src.modality;
    windowWidth = src.windowWidth;
    windowCenter = src.windowCenter;
    patientDirection = src.patientDirection;
    patientPosture = src.patientPosture;
    rescaleIntercept = src.rescaleIntercept;
    rescaleSlope = src.rescaleSlope;
    greyCode = src.greyCode;
    copyDateTime(acquisitionTime, src.acquisitionTime);
    copyDateTime(injectionTime, src.injectionTime);
    hasPetTiming = src.hasPetTiming;
    halfLife = src.halfLife;
    decayCorrection = src.decayCorrection;
    decayFactor = src.decayFactor;
    patientSex = src.patientSex;
    petUnits = src.petUnits;
    totalDose = src.totalDose;
    patientWeight = src.patientWeight;
    patientSize = src.patientSize;
    suvScaleFactor = src.suvScaleFactor;
    scanOptions = src.scanOptions;
    reserved = src.reserved;
    triggerValue = src.triggerValue;
}

cocos2d::Vec3 isSliceInfo::getPosition() const
{
    // Mat4 stores its columns one after another, so elements 12 to 14 are the translation.
    return cocos2d::Vec3(sliceToWorld.m[12], sliceToWorld.m[13], sliceToWorld.m[14]);
}

cocos2d::Vec3 isSliceInfo::getNormal() const
{
    return cocos2d::Vec3(sliceToWorld.m[8], sliceToWorld.m[9], sliceToWorld.m[10]);
}

} // namespace isImageSDK
