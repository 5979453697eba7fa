// isDrawBatch: one batch of a draw node's vertices (triangles, points or
// line segments) in a malloc'ed array that grows by max(capacity, needed)
// when an addition does not fit. It knows nothing of GL: the draw node
// uploads it whole when it is dirty.
//
// Owner: its draw node. Main loop only.
#pragma once

#include "renderer/V3F_C4B_T2F.h"

#include <cstddef>

namespace isImageSDK {

class isDrawBatch
{
public:
    explicit isDrawBatch(size_t capacity);
    ~isDrawBatch();
    isDrawBatch(const isDrawBatch&) = delete;
    isDrawBatch& operator=(const isDrawBatch&) = delete;

    // Room for `needed` more vertices; the place of the first, or null when
    // the memory cannot be had (the batch is left as it was).
    cocos2d::V3F_C4B_T2F* append(size_t needed);
    void clear();

    size_t getCapacity() const { return _capacity; }
    size_t getCount() const { return _count; }
    bool isEmpty() const { return _count == 0; }
    const cocos2d::V3F_C4B_T2F* getVertices() const { return _vertices; }
    bool isDirty() const { return _dirty; }
    void setDirty(bool dirty) { _dirty = dirty; }

private:
    cocos2d::V3F_C4B_T2F* _vertices = nullptr; // malloc'ed, _capacity entries
    size_t _capacity = 0;
    size_t _count = 0;
    bool _dirty = true;
};

} // namespace isImageSDK
