// isSliceTexture: the pixel work of the image nodes, apart from any node or
// GL object, so that tables and bytes are checked without a window.
//
// buildTexture: one frame of a slice mapped through the colour table's
// window, curve and 256 colours into RGB bytes (the processor image node).
// buildUpload: one frame as the GPU image node uploads it: 16-bit values
// (low byte, high byte) or RGB bytes. windowUniforms: the window the GPU
// node's shader receives, in those 16-bit texture values.
//
// Pixels are read only when the slice says they are complete (a slice the
// background loader has not filled yet gives a fill instead). Rows are kept
// in stored order: row 0 first.
//
// Threads: any, on objects the caller does not share meanwhile (the clut is
// prepared in place).
#pragma once

#include <cstdint>
#include <vector>

namespace isImageSDK {

class isClut;
class isSliceInfo;

class isSliceTexture
{
public:
    // The table's mode, input range and size for a pixel type: u8 0..255 in
    // 256 entries, i16 -32768..32767 in 65536, any other 0..65535 in 65536.
    // Only when the mode differs; then the grey map is brought up to date.
    static void prepareClut(isClut& clut, int32_t pixelType);

    // width x height x 3 bytes of frame `frame`; false (rgb untouched) without
    // a table or slice, for an empty slice, or a frame outside the slice.
    static bool buildTexture(const isSliceInfo* slice, int frame, isClut* clut, std::vector<unsigned char>& rgb);

    struct Upload
    {
        std::vector<unsigned char> bytes;
        bool rgb = false;           // RGB888 (3 bytes a pixel) rather than AI88 (2)
        float floatIntercept = 0.0f; // float frames: the per-frame mapping onto 0..65535
        float floatSlope = 1.0f;
    };
    // False for pixel types outside 0..4, an empty slice or a frame outside
    // it. Missing pixels upload as zeros (intercept 0, slope 1).
    static bool buildUpload(const isSliceInfo& slice, int frame, Upload& out);

    struct WindowUniforms
    {
        int curve = 0;        // "u_opacity"
        float wwMin = 0.0f;   // "u_wwMin"
        float wwLinear = 0.0f; // "u_wwLinear"
        float wwMax = 0.0f;   // "u_wwMax"
        float wwLogRatio = 0.0f; // "u_wwLogRatio"
        int pixelKind = 1;    // "u_pt": 2 RGB, 1 the 16-bit values
    };
    // A window whose range in texture values is not positive becomes the
    // narrowest one (a step of one texture value at the centre), as a
    // width of 0 gives on the processor.
    static WindowUniforms windowUniforms(int32_t pixelType, int curve, float centre, float width,
                                         float floatIntercept, float floatSlope);
};

} // namespace isImageSDK
