// NSDictionary: a hash table of reference-counted objects under string keys or
// integer keys, filled from property lists: a map becomes a nested
// NSDictionary, an array a cocos2d::__Array, any other value a
// cocos2d::__String of its text. The language table is one of these.
//
// Keys: one dictionary holds one kind of key, fixed by its first insertion
// (an insertion of the other kind is refused). A string key longer than
// maxKeyLength keeps its last maxKeyLength characters, for lookups too.
// Each object in the table is retained once and released when it leaves.
//
// Owner: whoever created it. Threads: built and changed on one thread; a
// dictionary that nobody changes any more may be read from any thread, since
// lookups write nothing.
#pragma once

#include "base/Ref.h"
#include "base/Value.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace NSUI {

class NSDictionary : public cocos2d::Ref, public cocos2d::Clonable
{
public:
    enum class KeyKind { NONE = 0, STRING = 1, INTEGER = 2 };

    static constexpr size_t maxKeyLength = 256;

    // An empty dictionary, autoreleased.
    static NSDictionary* create();
    // Reads the property list at path (looked up through FileUtils). The
    // caller owns the one reference: not autoreleased. Null when the file is
    // missing or is not a property list.
    static NSDictionary* createWithContentsOfFile(const char* path);
    // The same from property-list text in memory; autoreleased; null when the
    // text is not a property list.
    static NSDictionary* createWithData(const std::string& text);
    // The same from a value map already read; autoreleased.
    static NSDictionary* createWithValueMap(const cocos2d::ValueMap& map);

    virtual bool init();

    // Null when the key is absent or of the other kind.
    cocos2d::Ref* objectForKey(const std::string& key) const;
    cocos2d::Ref* objectForKey(intptr_t key) const;

    // A null object is ignored. An existing key gets the new object (retained)
    // in place of the old one (released); the same object changes nothing.
    void setObject(cocos2d::Ref* object, const std::string& key);
    void setObject(cocos2d::Ref* object, intptr_t key);

    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(intptr_t key);
    // Releases every object; the dictionary may then take either key kind.
    void removeAllObjects();

    size_t count() const { return _elements.size(); }
    KeyKind getKeyKind() const { return _keyKind; }
    // In insertion order; empty when the keys are integers.
    std::vector<std::string> allKeys() const;

    // A new autoreleased dictionary with the same keys; objects that are
    // themselves Clonable are cloned into it, the others are left out.
    NSDictionary* clone() const override;

protected:
    NSDictionary();
    ~NSDictionary() override;

private:
    struct Element
    {
        std::string stringKey;
        intptr_t intKey = 0;
        cocos2d::Ref* object = nullptr; // retained
        uint32_t hash = 0;
    };
    using ElementList = std::list<Element>;

    ElementList::const_iterator find(KeyKind kind, const std::string& stringKey, intptr_t intKey,
                                     uint32_t hash) const;
    void insert(cocos2d::Ref* object, KeyKind kind, std::string stringKey, intptr_t intKey);
    void remove(KeyKind kind, const std::string& stringKey, intptr_t intKey);
    void growBuckets();
    std::vector<ElementList::iterator>& bucketFor(uint32_t hash);

    KeyKind _keyKind = KeyKind::NONE;
    ElementList _elements; // insertion order
    // Chains of the hash table; the count is a power of two and the bucket of
    // a hash is hash & (count - 1).
    std::vector<std::vector<ElementList::iterator>> _buckets;
};

} // namespace NSUI
