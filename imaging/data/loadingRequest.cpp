/*
 * Carries one slice's loading job from the reader that queues it to the worker that decodes it;
 * the constructor stores the path and file key in the base request, and the setters add a
 * pixel-file offset or the decoded values.
 */
#include "loadingRequest.h"

namespace isImageSDK {

loadingRequest::loadingRequest(const std::string& path, uint32_t fileKey, int32_t sliceIndex,
                               int32_t expectedCount, isBinReader* owner)
    : _sliceIndex(sliceIndex)
    , _expectedCount(expectedCount)
    , _owner(owner)
{
    setName(path);
    setRequestId(fileKey);
}

void loadingRequest::setPixelFileOffset(uint64_t offset)
{
    _fromPixelFile = true;
    _pixelFileOffset = offset;
}

void loadingRequest::setDecoded(const char* pixels, int32_t libraryType, int32_t count)
{
    _pixels = pixels;
    _libraryType = libraryType;
    _decodedCount = count;
}

} // namespace isImageSDK
