/*
 * Hands out space at the end of a heap array for the caller to fill. A pointer from append() is
 * good until the next append(), which may move the array. clear() keeps the memory for reuse.
 */
#include "isDrawBatch.h"

#include "base/Console.h"

#include <algorithm>
#include <cstdlib>

namespace isImageSDK {

isDrawBatch::isDrawBatch(size_t capacity)
{
    _vertices = static_cast<cocos2d::V3F_C4B_T2F*>(calloc(capacity, sizeof(cocos2d::V3F_C4B_T2F)));
    _capacity = _vertices != nullptr ? capacity : 0;
}

isDrawBatch::~isDrawBatch()
{
    free(_vertices);
}

cocos2d::V3F_C4B_T2F* isDrawBatch::append(size_t needed)
{
    if (_count + needed > _capacity) {
        // Growth at least doubles: with 64 entries full, 1 more gives 128 and 100 more give 164.
        // From a capacity of 0 it is just the number needed.
        const size_t capacity = _capacity + std::max(_capacity, needed);
        auto* grown = static_cast<cocos2d::V3F_C4B_T2F*>(realloc(_vertices, capacity * sizeof(cocos2d::V3F_C4B_T2F)));
        if (grown == nullptr) {
            cocos2d::log("isDrawBatch: cannot grow a batch of %zu vertices to %zu: out of memory", _capacity,
                         capacity);
            return nullptr;
        }
        std::fill(grown + _capacity, grown + capacity, cocos2d::V3F_C4B_T2F());
        _vertices = grown;
        _capacity = capacity;
    }
    cocos2d::V3F_C4B_T2F* first = _vertices + _count;
    _count += needed;
    _dirty = true;
    return first;
}

void isDrawBatch::clear()
{
    _count = 0;
    _dirty = true;
}

} // namespace isImageSDK
