// loadingRequest: one DICOM file for the background pixel loader to decode.
// The cache reader fills it on its thread (the file's full path as the name,
// the file key as the request id, the slice it is meant for and the number of
// values that slice holds); the loader's run() adds the decoded pixels and
// hands the request straight to the reader, on the worker. A request may
// instead point at the slice's bytes in the series' pixel file, which the
// reader then reads on the worker; the file is decoded only when that fails.
//
// Owner: made with new by isBinReader::copyData and handed to the loader,
// which holds it from then on (see NSThread).
// Threads: filled before it is queued; afterwards only the loader's worker
// touches the pixel fields. The back pointer to the reader is not owning: the
// reader stops the loader before it goes.
#pragma once

#include "NSThreadRequest.h"

#include <cstdint>
#include <string>

namespace isImageSDK {

class isBinReader;

class loadingRequest : public NSUI::NSThreadRequest
{
public:
    loadingRequest(const std::string& path, uint32_t fileKey, int32_t sliceIndex, int32_t expectedCount,
                   isBinReader* owner);
    ~loadingRequest() override = default;

    // Set before the request is queued: the slice's first byte in the pixel file.
    void setPixelFileOffset(uint64_t offset);
    bool isFromPixelFile() const { return _fromPixelFile; }
    uint64_t getPixelFileOffset() const { return _pixelFileOffset; }

    int32_t getSliceIndex() const { return _sliceIndex; }
    // Values the slice holds: frames x rows x columns.
    int32_t getExpectedCount() const { return _expectedCount; }
    isBinReader* getOwner() const { return _owner; }

    // Worker only. The decoded values belong to the loader's DICOM reader and
    // stay valid only while the reader's onPixelsLoaded runs.
    const char* getPixels() const { return _pixels; }
    int32_t getLibraryType() const { return _libraryType; }
    int32_t getDecodedCount() const { return _decodedCount; }
    void setDecoded(const char* pixels, int32_t libraryType, int32_t count);

private:
    int32_t _sliceIndex;
    int32_t _expectedCount;
    isBinReader* _owner; // not owning
    bool _fromPixelFile = false;
    uint64_t _pixelFileOffset = 0;
    const char* _pixels = nullptr; // not owning; see getPixels
    int32_t _libraryType = -1;
    int32_t _decodedCount = 0;
};

} // namespace isImageSDK
