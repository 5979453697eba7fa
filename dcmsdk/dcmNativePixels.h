// dcmNativePixels: a slice's pixels read straight from its file into the
// caller's storage, without DCMTK's parse and buffers, for the form nearly
// every CT and MR slice has: uncompressed little endian (implicit or
// explicit VR) behind a "DICM" prefix, 16 bits allocated, one grey sample,
// one frame, and top-level Pixel Data of defined length that holds exactly
// that frame (what follows it, such as trailing padding, must be plain
// elements too). The values come out as dcmReader::readDicomPixelPointer
// gives them (grey, two bytes each, brought to their stored bits).
//
// Every file not plainly of that form is declined (open() is false) and is
// read through dcmReader, which then treats it as it always did: compressed
// or big-endian data, no prefix, frame counts, odd bit layouts, pixel data
// shorter or longer than the frame, a structure the
// walk cannot follow to the pixel data (nested items whose lengths do not
// add up, nesting deeper than dcmFileCheck allows), tags out of order. The
// file's offset is found anew at each open, so a file rewritten since the
// series was scanned is never read at a stale place.
// Owner: one worker, for one file. Threads: any; one object at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace dcmSDK {

class dcmNativePixels
{
public:
    dcmNativePixels() = default;
    ~dcmNativePixels();
    dcmNativePixels(const dcmNativePixels&) = delete;
    dcmNativePixels& operator=(const dcmNativePixels&) = delete;

    // True when the file's pixels can be read straight; count() and
    // byteCount() then say how many. Logs nothing.
    bool open(const char* path);
    int count() const { return _count; }
    size_t byteCount() const { return size_t(_count) * 2; }
    // Reads the values into out (byteCount() bytes), block by block; each
    // block, once its values are brought to their stored bits, is handed to
    // done(block, values) while it is still in the cache. False when the file
    // no longer holds them; out is then partly written.
    bool read(unsigned char* out, const std::function<void(unsigned char*, size_t)>& done = {});

    // Bytes read at a time.
    static constexpr size_t kBlockBytes = 64u << 10;
    void close();

    // Where Pixel Data's value starts in the file (tests).
    uint64_t pixelOffset() const { return _offset; }

private:
    int _fd = -1;
    uint64_t _offset = 0;
    int _count = 0;
    uint16_t _bitsStored = 16;
    uint16_t _highBit = 15;
    bool _signed = false;
};

} // namespace dcmSDK
