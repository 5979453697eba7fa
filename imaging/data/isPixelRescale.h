// isPixelRescale: 16-bit grey values as decoded turned into a slice's stored
// values, value x slope + intercept: truncated toward zero and held to the
// range of a 16-bit type (NaN gives the type's minimum), or as float.
//
// Every slice of a series that is not stored as decoded goes through here, so
// the common cases get loops the compiler vectorises: an integral slope and
// intercept (nearly every CT) in 32-bit integers, where the product is exact
// and the result is the one of the double arithmetic; a fractional slope in
// double with branch-free clamping, which gives the same bits as truncating
// first and clamping after.
//
// Threads: any; no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace isImageSDK {

class isPixelRescale
{
public:
    enum class Source : int
    {
        unsignedValues = 0,
        signedValues = 1,
    };

    // source and out hold count values of two bytes each, in the machine's
    // byte order; they must not overlap.
    static void toInt16(const unsigned char* source, size_t count, Source sign, double slope, double intercept,
                        unsigned char* out);
    static void toUint16(const unsigned char* source, size_t count, Source sign, double slope, double intercept,
                         unsigned char* out);
    // The same, where the decoded values lie: values holds count values, and
    // each is replaced by its stored value.
    static void toInt16InPlace(unsigned char* values, size_t count, Source sign, double slope, double intercept);
    static void toUint16InPlace(unsigned char* values, size_t count, Source sign, double slope, double intercept);
    // out holds count floats: float(value x slope + intercept), computed in double.
    static void toFloat32(const unsigned char* source, size_t count, Source sign, double slope, double intercept,
                          unsigned char* out);

    // Whether slope and intercept take the integer path: both integral and
    // small enough that value x slope + intercept never leaves 32 bits.
    static bool isIntegral(double slope, double intercept);
};

} // namespace isImageSDK
