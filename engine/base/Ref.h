// Ref: the reference-counted base of every engine and application object.
//
// The count is atomic: requests, responses and notification records are
// retained on one thread and released on another. Each object also gets an id
// that is unique for the life of the process and never reused, which callers
// use as task ids and map keys. Any thread may retain and release; autorelease
// puts the object into the calling thread's current pool.
#pragma once

#include <atomic>
#include <cstddef>

namespace cocos2d {

class Ref
{
public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const;

    // Never 0; unique until 2^32 objects have been made (the counter wraps).
    unsigned int getRefID() const { return _refID; }
    // Identity, not value equality.
    bool equal(const Ref* other) const { return this == other; }

    // Debug aid: from now on every live Ref is tracked; those still alive at
    // exit are listed through log(). Tests read the live count.
    static void enableCheckMemory();
    static bool isCheckMemoryEnabled();
    static size_t getLiveObjectCount();
    static void printLeaks();

    virtual ~Ref();

protected:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    std::atomic<unsigned int> _referenceCount;
    const unsigned int _refID;
    bool _tracked;
};

// Objects that can make a copy of themselves (the deprecated containers).
class Clonable
{
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

} // namespace cocos2d

#define CC_SAFE_RELEASE(p) do { if (p) { (p)->release(); } } while (0)
#define CC_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p) do { if (p) { (p)->retain(); } } while (0)
#define CC_SAFE_DELETE(p) do { delete (p); (p) = nullptr; } while (0)
