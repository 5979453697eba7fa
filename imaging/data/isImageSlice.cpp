/*
 * Copies the input's first slice record in the geometry pass, then overwrites only the pixels and
 * the loaded flag in each data pass, as long as both records still agree in size and type.
 */
#include "isImageSlice.h"

#include "isImageData.h"

#include "base/Console.h"

#include <cstring>
#include <new>

namespace isImageSDK {

isImageSlice* isImageSlice::create()
{
    return createOwned(new (std::nothrow) isImageSlice());
}

void isImageSlice::updateGeometry()
{
    isImageData* out = pullInputGeometry();
    if (out == nullptr) {
        return;
    }
    if (!_input->isValid()) {
        return;
    }
    const isSliceInfo* first = _input->peekSlice(0);
    if (first != nullptr) {
        out->copySlice(*first);
    }
}

void isImageSlice::copyData(isImageData* in, isImageData* out)
{
    if (!refreshOutput(in, out) || !in->isValid()) {
        return;
    }
    const isSliceInfo* source = in->getSlice(0);
    isSliceInfo* copy = out->peekSlice(0);
    if (source == nullptr || copy == nullptr || source->pixels == nullptr || copy->pixels == nullptr) {
        return;
    }
    // The copy's buffer was made for the record seen in the geometry pass, while the byte count
    // below comes from the source as it is now. A source grown from 256 x 256 to 512 x 512 would
    // write four times the frame the copy holds.
    if (source->width != copy->width || source->height != copy->height || source->pixelType != copy->pixelType) {
        cocos2d::log("isImageSlice::copyData: kept the old pixels of '%s': its first slice is now %d x %d of type "
                     "%d, the copy %d x %d of type %d",
                     in->getName().c_str(), source->width, source->height, source->pixelType, copy->width,
                     copy->height, copy->pixelType);
        return;
    }
    // A slice the loader is still filling is copied as zeros.
    copy->pixelsLoaded = source->copyLoadedPixels(
        copy->pixels,
        static_cast<size_t>(source->width) * static_cast<size_t>(source->height) * bytesPerSample(source->pixelType));
}

} // namespace isImageSDK
