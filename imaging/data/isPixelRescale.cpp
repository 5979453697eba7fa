#include "isPixelRescale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace isImageSDK {

namespace {

// Values go in blocks of a fixed size: at -O2 the compiler only vectorises a
// loop whose trip count needs no scalar remainder.
constexpr size_t kBlockValues = 64;

// |value| <= 65535, so value x slope + intercept stays within 32 bits.
constexpr double kMaxIntegralSlope = 16384.0;
constexpr double kMaxIntegralIntercept = 1 << 30;

template <typename Word>
inline int32_t loadValue(const unsigned char* at)
{
    Word word;
    std::memcpy(&word, at, sizeof(word));
    return int32_t(word);
}

template <typename Value>
inline void storeValue(unsigned char* at, Value value)
{
    std::memcpy(at, &value, sizeof(value));
}

// One value to one stored value; Kernel(int32_t) gives what is stored.
template <typename Word, typename Out, typename Kernel>
void rescaleAll(const unsigned char* __restrict source, size_t count, unsigned char* __restrict out,
                const Kernel& kernel)
{
    size_t i = 0;
    for (; i + kBlockValues <= count; i += kBlockValues) {
        const unsigned char* __restrict from = source + i * sizeof(Word);
        unsigned char* __restrict to = out + i * sizeof(Out);
        for (size_t j = 0; j < kBlockValues; ++j) {
            storeValue<Out>(to + j * sizeof(Out), kernel(loadValue<Word>(from + j * sizeof(Word))));
        }
    }
    for (; i < count; ++i) {
        storeValue<Out>(out + i * sizeof(Out), kernel(loadValue<Word>(source + i * sizeof(Word))));
    }
}

// The same pass over values that are rewritten where they lie: one pointer,
// each value read before its own place is written, so the compiler needs no
// promise that two buffers are apart.
template <typename Word, typename Out, typename Kernel>
void rescaleAllInPlace(unsigned char* values, size_t count, const Kernel& kernel)
{
    static_assert(sizeof(Word) == sizeof(Out), "in place only between types of one size");
    size_t i = 0;
    for (; i + kBlockValues <= count; i += kBlockValues) {
        unsigned char* block = values + i * sizeof(Word);
        for (size_t j = 0; j < kBlockValues; ++j) {
            storeValue<Out>(block + j * sizeof(Out), kernel(loadValue<Word>(block + j * sizeof(Word))));
        }
    }
    for (; i < count; ++i) {
        storeValue<Out>(values + i * sizeof(Out), kernel(loadValue<Word>(values + i * sizeof(Word))));
    }
}

// Runs one of the kernels below over the values: from a source into out, or
// in place (source == out).
template <typename Word, typename Out>
struct Pass
{
    const unsigned char* source;
    size_t count;
    unsigned char* out;

    template <typename Kernel>
    void operator()(const Kernel& kernel) const
    {
        if (source == out) {
            rescaleAllInPlace<Word, Out>(out, count, kernel);
        } else {
            rescaleAll<Word, Out>(source, count, out, kernel);
        }
    }
};

template <typename Word, typename Out>
void rescaleToInteger(const unsigned char* source, size_t count, double slope, double intercept, unsigned char* out)
{
    constexpr int32_t low = std::numeric_limits<Out>::min();
    constexpr int32_t high = std::numeric_limits<Out>::max();
    const Pass<Word, Out> pass{source, count, out};
    if (isPixelRescale::isIntegral(slope, intercept)) {
        const int32_t add = int32_t(intercept);
        const int32_t times = int32_t(slope);
        // min and max, not comparisons: the compiler maps them to one
        // instruction each.
        const auto clamp = [=](int32_t value) { return Out(std::min(std::max(value, low), high)); };
        if (times == 1) {
            pass([=](int32_t value) { return clamp(value + add); });
        } else {
            pass([=](int32_t value) { return clamp(value * times + add); });
        }
        return;
    }
    // Clamping before the conversion truncates toward zero just as truncating
    // first would: every value between the bounds converts in range. NaN
    // fails the first comparison and becomes the minimum.
    pass([=](int32_t value) {
        double rescaled = double(value) * slope + intercept;
        rescaled = rescaled >= double(low) ? rescaled : double(low);
        rescaled = rescaled <= double(high) ? rescaled : double(high);
        return Out(int32_t(rescaled));
    });
}

template <typename Out>
void rescaleToInteger(const unsigned char* source, size_t count, isPixelRescale::Source sign, double slope,
                      double intercept, unsigned char* out)
{
    if (sign == isPixelRescale::Source::signedValues) {
        rescaleToInteger<int16_t, Out>(source, count, slope, intercept, out);
    } else {
        rescaleToInteger<uint16_t, Out>(source, count, slope, intercept, out);
    }
}

template <typename Word>
void rescaleToFloat(const unsigned char* source, size_t count, double slope, double intercept, unsigned char* out)
{
    rescaleAll<Word, float>(source, count, out,
                            [=](int32_t value) { return float(double(value) * slope + intercept); });
}

} // namespace

// One copy for processors with AVX2 (twice the lanes, and 32-bit min and max
// in one instruction each) beside the baseline one, picked at load time.
// Not under the sanitizers: the loader runs the picking code before their
// run-time is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define GLENARCH_RESCALE_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define GLENARCH_RESCALE_CLONES
#endif

bool isPixelRescale::isIntegral(double slope, double intercept)
{
    return std::fabs(slope) <= kMaxIntegralSlope && std::fabs(intercept) <= kMaxIntegralIntercept &&
           std::trunc(slope) == slope && std::trunc(intercept) == intercept;
}

GLENARCH_RESCALE_CLONES void isPixelRescale::toInt16(const unsigned char* source, size_t count, Source sign, double slope, double intercept,
                             unsigned char* out)
{
    rescaleToInteger<int16_t>(source, count, sign, slope, intercept, out);
}

GLENARCH_RESCALE_CLONES void isPixelRescale::toUint16(const unsigned char* source, size_t count, Source sign, double slope, double intercept,
                              unsigned char* out)
{
    rescaleToInteger<uint16_t>(source, count, sign, slope, intercept, out);
}

GLENARCH_RESCALE_CLONES void isPixelRescale::toFloat32(const unsigned char* source, size_t count, Source sign, double slope, double intercept,
                               unsigned char* out)
{
    if (sign == Source::signedValues) {
        rescaleToFloat<int16_t>(source, count, slope, intercept, out);
    } else {
        rescaleToFloat<uint16_t>(source, count, slope, intercept, out);
    }
}

GLENARCH_RESCALE_CLONES void isPixelRescale::toInt16InPlace(unsigned char* values, size_t count, Source sign,
                                                          double slope, double intercept)
{
    rescaleToInteger<int16_t>(values, count, sign, slope, intercept, values);
}

GLENARCH_RESCALE_CLONES void isPixelRescale::toUint16InPlace(unsigned char* values, size_t count, Source sign,
                                                           double slope, double intercept)
{
    rescaleToInteger<uint16_t>(values, count, sign, slope, intercept, values);
}

} // namespace isImageSDK
