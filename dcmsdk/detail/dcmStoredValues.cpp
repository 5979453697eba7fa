#include "dcmStoredValues.h"

#include <cstring>

namespace dcmSDK {

namespace {

// Values are handled in blocks of a fixed size: at -O2 the compiler only
// vectorises a loop whose trip count needs no scalar remainder.
constexpr size_t blockValues = 64;

template <typename Word, typename Transform>
inline void transformOne(unsigned char* at, const Transform& transform)
{
    Word word;
    std::memcpy(&word, at, sizeof(word));
    word = transform(word);
    std::memcpy(at, &word, sizeof(word));
}

template <typename Word, typename Transform>
void transformAll(unsigned char* samples, size_t count, const Transform& transform)
{
    size_t i = 0;
    for (; i + blockValues <= count; i += blockValues) {
        unsigned char* block = samples + i * sizeof(Word);
        for (size_t j = 0; j < blockValues; ++j)
            transformOne<Word>(block + j * sizeof(Word), transform);
    }
    for (; i < count; ++i)
        transformOne<Word>(samples + i * sizeof(Word), transform);
}

// (v ^ s) - s sign-extends v from the bit s; with s = 0 it leaves v alone, so
// signed and unsigned values share one branch-free loop.
template <typename Word>
void storedValues(unsigned char* samples, size_t count, unsigned shift, Word mask, Word signBit)
{
    // Stored bits almost always start at bit 0; a shift by a variable count
    // would make the compiler widen every lane, so it gets its own loop.
    if (shift == 0)
        transformAll<Word>(samples, count, [=](Word raw) { return Word(((raw & mask) ^ signBit) - signBit); });
    else
        transformAll<Word>(samples, count,
                           [=](Word raw) { return Word((((raw >> shift) & mask) ^ signBit) - signBit); });
}

} // namespace

dcmStoredValues::dcmStoredValues(unsigned bitsAllocated, unsigned bitsStored, unsigned highBit, bool isSigned)
    : _bitsAllocated(bitsAllocated)
    , _bitsStored(bitsStored)
    , _shift(highBit + 1u - bitsStored)
    , _mask(static_cast<uint16_t>((1u << bitsStored) - 1u))
    , _signBit(static_cast<uint16_t>(isSigned ? 1u << (bitsStored - 1u) : 0u))
{
}

// One copy for processors with AVX2 (twice the lanes) beside the baseline
// one, picked at load time.
// Not under the sanitizers: the loader runs the picking code before their
// run-time is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default"), flatten))
#endif
void dcmStoredValues::apply(unsigned char* samples, size_t count) const
{
    if (isIdentity())
        return;
    if (_bitsAllocated == 8)
        storedValues<uint8_t>(samples, count, _shift, static_cast<uint8_t>(_mask), static_cast<uint8_t>(_signBit));
    else
        storedValues<uint16_t>(samples, count, _shift, _mask, _signBit);
}

} // namespace dcmSDK
