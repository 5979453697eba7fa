// dcmStoredValues: turns grey samples, as Pixel Data holds them, into the
// values dcmReader hands out, in place and in the width of Bits Allocated:
// moved down from High Bit, masked to Bits Stored and sign-extended per Pixel
// Representation. It runs over every slice a series loads, so it does nothing
// when every allocated bit is stored and is otherwise one pass that the
// compiler vectorises.
// Owner: dcmPixelDecoder, for one decode. Threads: any; immutable once made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dcmSDK {

class dcmStoredValues
{
public:
    // bitsAllocated is 8 or 16; 1 <= bitsStored <= highBit + 1 <= bitsAllocated.
    dcmStoredValues(unsigned bitsAllocated, unsigned bitsStored, unsigned highBit, bool isSigned);

    // True when the samples already are the values: every allocated bit is stored.
    bool isIdentity() const { return _bitsStored == _bitsAllocated; }
    // samples: count values of Bits Allocated each, in the machine's byte order.
    void apply(unsigned char* samples, size_t count) const;

private:
    unsigned _bitsAllocated;
    unsigned _bitsStored;
    unsigned _shift;
    uint16_t _mask;
    uint16_t _signBit; // 0 for unsigned values: the sign extension is then a no-op
};

} // namespace dcmSDK
