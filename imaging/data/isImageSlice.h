// isImageSlice: the simplest filter. Its output is an independent copy of the
// first slice record of its input: geometry, metadata and every frame's
// pixels at geometry time; each data pass refreshes frame 0 (and the
// pixels-loaded flag), so pixels that reach the source later reach the copy.
//
// Owner: create() hands the filter to the caller with one reference and
// WITHOUT autorelease (the image actor owns one beside its plane and reslice
// filters and draws its output).
// Threads: the thread that pulls its chain (the main loop). A source slice
// that the background loader has not filled yet is copied as zeros.
#pragma once

#include "isImageFilter.h"

namespace isImageSDK {

class isImageData;

class isImageSlice : public isImageFilter
{
public:
    // Owned by the caller, not autoreleased; null when init fails.
    static isImageSlice* create();

    void updateGeometry() override;
    void copyData(isImageData* in, isImageData* out) override;

protected:
    isImageSlice() = default;
    ~isImageSlice() override = default;
};

} // namespace isImageSDK
