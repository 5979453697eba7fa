// dcmPixelDecoder: the pixel side of dcmReader. Decides the pixel type from
// the header alone and decodes every frame into the reader's buffer: grey
// values as stored (masked to Bits Stored, sign-extended per Pixel
// Representation) in the width of Bits Allocated, colour as interleaved 8-bit
// RGB whatever the photometric interpretation and planar configuration.
// Threads: the calling reader's; no state of its own.
#pragma once

#include <cstddef>
#include <memory>

namespace dcmSDK {

class dcmDataset;

class dcmPixelDecoder
{
public:
    // 0 (8-bit grey), 1 (16-bit grey), 2 (RGB). False when the header
    // describes pixels the library cannot hand out or cannot decode.
    static bool pixelType(const dcmDataset& dataset, int& type);
    // count = columns x rows x frames. pixels holds capacity bytes and is
    // decoded into when they suffice, else replaced by a larger buffer, so
    // that one reader going through a series allocates once. False (and a log
    // line) on failure; the buffer's content is then undefined.
    static bool decode(const dcmDataset& dataset, std::unique_ptr<char[]>& pixels, size_t& capacity, int& type,
                       int& count);

private:
    static bool readPixelType(const dcmDataset& dataset, int& type);
    static bool decodeFrames(const dcmDataset& dataset, std::unique_ptr<char[]>& pixels, size_t& capacity, int& type,
                             int& count);
};

} // namespace dcmSDK
