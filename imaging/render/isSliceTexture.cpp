/*
 * Turns one frame of a slice into bytes for display, by two routes. buildTexture prepares the
 * colour table, maps each stored value to a grey index and that index to a colour, and gives
 * finished RGB. buildUpload only rewrites the values as 16-bit numbers and leaves the windowing to
 * the shader, whose limits windowUniforms expresses in those same numbers. For float frames the
 * two are tied: the slope and intercept that buildUpload writes must be the ones handed to
 * windowUniforms, or window and pixels no longer share a scale.
 */
#include "isSliceTexture.h"

#include "isClut.h"
#include "isSliceInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace isImageSDK {

namespace {

using Curve = isClut::Curve;

constexpr double kTextureTop = 65535.0;

// A frame count below 1 is taken as one frame, so frame 0 of such a slice is accepted.
bool frameInside(const isSliceInfo& slice, int frame)
{
    return slice.width > 0 && slice.height > 0 && frame >= 0 && frame < std::max<int>(slice.frameCount, 1);
}

// The index of an amount already scaled to 0..255: NaN and below give 0.
unsigned char truncatedIndex(double x)
{
    // The negated test also catches NaN. Both limits are settled before the cast, because
    // converting a NaN or out-of-range double to unsigned char is undefined. In between the
    // fraction is dropped: 254.9 gives 254.
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return 255;
    return static_cast<unsigned char>(x);
}

void writeColour(const uint32_t* table, unsigned char index, unsigned char* out)
{
    // The first output byte comes from the top of the entry and the lowest byte is dropped:
    // 0x11223344 writes 0x11, 0x22, 0x33.
    const uint32_t colour = table[index];
    out[0] = static_cast<unsigned char>(colour >> 24);
    out[1] = static_cast<unsigned char>((colour >> 16) & 255);
    out[2] = static_cast<unsigned char>((colour >> 8) & 255);
}

template <typename T>
void mapIntegers(const T* values, size_t count, const isClut& clut, unsigned char* out)
{
    const unsigned char* grey = clut.getGreyMap();
    // The subtraction is done in 64 bits, so a hand-set minimum cannot overflow it. With the
    // minimum at -32768, a value of -1000 reads grey entry 31768.
    const int64_t inputMin = clut.getInputMin();
    const int64_t last = static_cast<int64_t>(clut.getTableSize()) - 1;
    const uint32_t* table = clut.getColorTable();
    for (size_t i = 0; i < count; ++i) {
        // The owner may set the input range by hand: the map is never read outside.
        const int64_t k = std::clamp<int64_t>(static_cast<int64_t>(values[i]) - inputMin, 0, last);
        writeColour(table, grey[k], out + i * 3);
    }
}

void mapFloats(const float* values, size_t count, const isClut& clut, unsigned char* out)
{
    const float c = clut.getWindowCentre();
    const float w = clut.getWindowWidth();
    const uint32_t* table = clut.getColorTable();
    const Curve curve = clut.getCurve();
    // A NaN width also takes this path, and a value equal to the centre gets index 0.
    if (!(w > 0.0f)) {
        // No width: the step at the centre that a width of 0 gives integer data.
        for (size_t i = 0; i < count; ++i) {
            writeColour(table, values[i] > c ? 255 : 0, out + i * 3);
        }
        return;
    }
    // Centre 40 and width 400 give the limits -160 and 240, and a linear scale of 0.6375 index
    // steps per unit, so the value 40 maps to 127.5 and is cut to 127.
    const float lower = static_cast<float>(static_cast<double>(c) - static_cast<double>(w) / 2.0);
    const float upper = static_cast<float>(static_cast<double>(c) + static_cast<double>(w) / 2.0);
    const double scale = 1.0 / static_cast<double>(w) * 255.0;
    // Stretches the window so that the logarithm's argument runs from 1 to 10 and its log10 from 0
    // to 1. For limits -160 and 240, k is 0.0225: the value 40 gives log10(5.5) = 0.740, index 188
    // for LOG and 66 for INVERSE_LOG.
    const double k = 9.0 / (static_cast<double>(upper) - static_cast<double>(lower));
    for (size_t i = 0; i < count; ++i) {
        const double v = values[i];
        unsigned char index = 0;
        if (curve == Curve::LOG || curve == Curve::INVERSE_LOG) {
            // The ends are settled before the logarithm, whose argument could be zero or negative
            // outside the window. When a tiny width leaves both float limits equal, k is infinite,
            // but then a value is at or beyond a limit, or NaN, and k is not used.
            if (v >= upper) {
                index = 255;
            } else if (v <= lower || std::isnan(v)) {
                index = 0;
            } else if (curve == Curve::LOG) {
                index = truncatedIndex(std::log10((v - lower) * k + 1.0) * 255.0);
            } else {
                index = truncatedIndex((1.0 - std::log10((upper - v) * k + 1.0)) * 255.0);
            }
        } else {
            // Needs no range test of its own: truncatedIndex holds values outside the window at 0
            // or 255 and sends NaN to 0.
            index = truncatedIndex((v - lower) * scale);
        }
        writeColour(table, index, out + i * 3);
    }
}

} // namespace

void isSliceTexture::prepareClut(isClut& clut, int32_t pixelType)
{
    // When the mode already matches, an input range or table size the owner set by hand is left
    // alone.
    if (clut.getMode() != pixelType) {
        clut.setMode(pixelType);
        if (pixelType == IS_PIXEL_UINT8) {
            clut.setInputRange(0, 255);
            clut.setTableSize(256);
        } else if (pixelType == IS_PIXEL_INT16) {
            clut.setInputRange(-32768, 32767);
            clut.setTableSize(65536);
        } else {
            clut.setInputRange(0, 65535);
            clut.setTableSize(65536);
        }
        clut.setDirty(true);
        if (clut.isAutoUpdate()) {
            clut.updateTable();
        }
    }
    // Called on both paths, so a table whose mode already matched is also refreshed before
    // buildTexture reads its grey map.
    clut.updateTable();
}

bool isSliceTexture::buildTexture(const isSliceInfo* slice, int frame, isClut* clut, std::vector<unsigned char>& rgb)
{
    if (clut == nullptr || slice == nullptr) {
        return false;
    }
    // Comes before the frame check, so a call that returns false for a bad frame may still have
    // changed the table.
    prepareClut(*clut, slice->pixelType);
    if (!frameInside(*slice, frame)) {
        return false;
    }
    const size_t count = static_cast<size_t>(slice->width) * static_cast<size_t>(slice->height);
    const unsigned char* pixels = slice->getLoadedPixels();
    rgb.resize(count * 3);
    // An unknown pixel type gets the fill and true here, whereas buildUpload refuses it.
    if (pixels == nullptr || !isValidPixelType(slice->pixelType)) {
        // Until the loader delivers: white for PET and NM (low counts are
        // bright there), black for the rest.
        const bool white = slice->modality == IS_MODALITY_PT || slice->modality == IS_MODALITY_NM;
        std::fill(rgb.begin(), rgb.end(), white ? 255 : 0);
        return true;
    }
    // Frames lie one after another, and this offset counts pixels, not bytes; each case scales it
    // by its element size. Frame 2 of a 512 x 512 slice starts at pixel 524288, which is byte
    // 1572864 for RGB.
    const size_t first = count * static_cast<size_t>(frame);
    switch (slice->pixelType) {
    case IS_PIXEL_RGB24:
        // RGB pixels bypass the table, so window, curve and colours have no effect on them.
        std::memcpy(rgb.data(), pixels + first * 3, count * 3);
        break;
    case IS_PIXEL_UINT8:
        mapIntegers(pixels + first, count, *clut, rgb.data());
        break;
    case IS_PIXEL_INT16:
        mapIntegers(reinterpret_cast<const int16_t*>(pixels) + first, count, *clut, rgb.data());
        break;
    case IS_PIXEL_UINT16:
        mapIntegers(reinterpret_cast<const uint16_t*>(pixels) + first, count, *clut, rgb.data());
        break;
    case IS_PIXEL_FLOAT32:
        mapFloats(reinterpret_cast<const float*>(pixels) + first, count, *clut, rgb.data());
        break;
    default:
        break;
    }
    return true;
}

bool isSliceTexture::buildUpload(const isSliceInfo& slice, int frame, Upload& out)
{
    if (!isValidPixelType(slice.pixelType) || !frameInside(slice, frame)) {
        return false;
    }
    const size_t count = static_cast<size_t>(slice.width) * static_cast<size_t>(slice.height);
    const size_t first = count * static_cast<size_t>(frame);
    const unsigned char* pixels = slice.getLoadedPixels();
    out.rgb = slice.pixelType == IS_PIXEL_RGB24;
    out.floatIntercept = 0.0f;
    out.floatSlope = 1.0f;
    // Zeroing here clears what a reused Upload held, and is already the result when the pixels are
    // missing.
    out.bytes.assign(count * (out.rgb ? 3 : 2), 0);
    if (pixels == nullptr) {
        return true;
    }
    unsigned char* dst = out.bytes.data();
    // The value must not exceed 65535, as higher bits would be lost. 1000 is stored as 232, then
    // 3.
    auto put = [dst](size_t i, uint32_t value) {
        dst[i * 2] = static_cast<unsigned char>(value & 255);
        dst[i * 2 + 1] = static_cast<unsigned char>(value >> 8);
    };
    switch (slice.pixelType) {
    case IS_PIXEL_RGB24:
        std::memcpy(dst, pixels + first * 3, count * 3);
        break;
    case IS_PIXEL_UINT8:
        for (size_t i = 0; i < count; ++i) put(i, pixels[first + i]);
        break;
    case IS_PIXEL_INT16: {
        const int16_t* v = reinterpret_cast<const int16_t*>(pixels) + first;
        // Shifts the signed range onto 0..65535: -32768 becomes 0 and 0 becomes 32768.
        // windowUniforms adds the same 32768 to the centre, so the two must change together.
        for (size_t i = 0; i < count; ++i) put(i, static_cast<uint32_t>(v[i] + 32768));
        break;
    }
    case IS_PIXEL_UINT16:
        // Stored little-endian already: the bytes go as they are.
        std::memcpy(dst, pixels + first * 2, count * 2);
        break;
    case IS_PIXEL_FLOAT32: {
        const float* v = reinterpret_cast<const float*>(pixels) + first;
        float lo = 1e8f;
        float hi = -1e8f;
        for (size_t i = 0; i < count; ++i) {
            // A NaN pixel fails both comparisons and leaves the limits as they were, provided the
            // running limit stays the first argument.
            lo = std::min(lo, v[i]);
            hi = std::max(hi, v[i]);
        }
        // A flat frame gets a range of 1: if each pixel is 5, the slope is 65535, the intercept
        // -327675, and the stored value 0.
        if (lo >= hi) {
            hi = lo + 1.0f;
        }
        // In double: a frame of huge equal values would give a zero range in float.
        double range = static_cast<double>(hi) - static_cast<double>(lo);
        if (!(range > 0.0)) range = 1.0;
        // Maps the frame's lowest value to 0 and its highest to 65535. For -1 to 3 the slope and
        // intercept are both 16383.75, so 1 gives 32767.5 and is stored as 32767.
        out.floatSlope = static_cast<float>(kTextureTop / range);
        out.floatIntercept = static_cast<float>(-static_cast<double>(lo) * kTextureTop / range);
        for (size_t i = 0; i < count; ++i) {
            // Uses the slope and intercept as rounded to float, the same ones the caller receives.
            // That rounding can push an end value slightly out of range, hence the limits before
            // the cast; NaN becomes 0.
            const double t = static_cast<double>(v[i]) * out.floatSlope + out.floatIntercept;
            put(i, t > 0.0 ? static_cast<uint32_t>(std::min(t, kTextureTop)) : 0u);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

isSliceTexture::WindowUniforms isSliceTexture::windowUniforms(int32_t pixelType, int curve, float centre,
                                                              float width, float floatIntercept, float floatSlope)
{
    WindowUniforms u;
    u.curve = curve >= 0 && curve <= 2 ? curve : 0;
    u.pixelKind = pixelType == IS_PIXEL_RGB24 ? 2 : 1;
    const double c = centre;
    const double w = width;
    double lo = 0.0;
    double hi = 0.0;
    double offset = 0.0;
    if (pixelType == IS_PIXEL_FLOAT32) {
        // The window passes through the frame's own mapping. With slope and intercept 16383.75,
        // centre 1 and width 2 give the limits 16383.75 and 49151.25.
        const double lower = c - w / 2.0;
        lo = floatSlope * lower + floatIntercept;
        hi = floatSlope * (lower + w) + floatIntercept;
    } else if (pixelType == IS_PIXEL_UINT8) {
        lo = c - w / 2.0;
        hi = lo + w;
    } else {
        // For signed data, centre 40 and width 400 become 32608 to 33008.
        offset = pixelType == IS_PIXEL_INT16 ? 32768.0 : 0.0;
        lo = c + offset - w / 2.0;
        hi = c + offset + w / 2.0;
    }
    double range = pixelType == IS_PIXEL_FLOAT32 || pixelType == IS_PIXEL_UINT8 ? hi - lo : w;
    if (!(range > 0.0) || !std::isfinite(range) || !std::isfinite(lo)) {
        // The narrowest window: one texture value wide, at the centre as
        // the processor's map places a width of 0 (its truncated centre).
        lo = pixelType == IS_PIXEL_FLOAT32 ? std::floor(floatSlope * c + floatIntercept) : std::trunc(c) + offset;
        if (!std::isfinite(lo)) lo = 0.0;
        hi = lo + 1.0;
        range = 1.0;
    }
    u.wwMin = static_cast<float>(lo);
    u.wwMax = static_cast<float>(hi);
    u.wwLinear = static_cast<float>(255.0 / range);
    u.wwLogRatio = static_cast<float>(9.0 / range);
    return u;
}

} // namespace isImageSDK
