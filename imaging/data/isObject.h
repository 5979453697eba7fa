// isObject: the base of every imaging object (image data, filters, readers,
// colour tables). Adds an id and a name to cocos2d::Ref; the name is the key
// under which isSharedObjects finds an object.
//
// Owner: whoever created the object (see the subclass's create()).
// Threads: any thread. The name is read by the shared-object registry on one
// thread while the series loader may set it on another, so it is guarded.
#pragma once

#include "base/Ref.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace isImageSDK {

class isObject : public cocos2d::Ref
{
public:
    // Drops what the object holds so that it can be destroyed or reused;
    // nothing here.
    virtual void cleanup();
    // Id -1, empty name; true.
    virtual bool init();

    int32_t getId() const { return _id; }
    void setId(int32_t id) { _id = id; }

    std::string getName() const;
    void setName(const std::string& name);
    // Byte comparison of the whole name, under the name's lock.
    bool hasName(const std::string& name) const;

protected:
    isObject() = default;
    ~isObject() override = default;

    // The common tail of a create(): runs init() on fresh (the result of a
    // nothrow new) and deletes it when init fails. Hands the new object to
    // the caller without autorelease; null when fresh is null or init fails.
    template <typename T>
    static T* createOwned(T* fresh)
    {
        if (fresh != nullptr && !fresh->init()) {
            // Through the base: the subclasses' destructors are protected.
            delete static_cast<isObject*>(fresh);
            return nullptr;
        }
        return fresh;
    }

private:
    int32_t _id = -1;
    mutable std::mutex _nameLock; // guards _name
    std::string _name;
};

} // namespace isImageSDK
