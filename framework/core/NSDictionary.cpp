/*
 * Keeps the elements in a list and finds them through hash chains that hold iterators into it, so
 * growing the table moves no element and insertion order survives. The public methods turn either
 * key type into a kind, a string and an integer, and share find(), insert() and remove(); string
 * keys pass through storedKey() before they are hashed or compared. Property lists are parsed into
 * a value map and converted recursively into nested objects. Objects are released only after the
 * list and the chains are up to date, because a release can run code that uses the dictionary
 * again.
 */
#include "NSDictionary.h"

#include "DebugLog.h"

#include "base/__Array.h"
#include "base/__String.h"
#include "platform/FileUtils.h"
#include "platform/PlistParser.h"

#include <cstring>
#include <utility>

namespace NSUI {

namespace {

// The first insertion allocates these; doubling from a power of two keeps the mask in bucketFor()
// valid.
constexpr size_t kInitialBucketCount = 32;
// A chain longer than this asks for twice the buckets.
constexpr size_t kChainLengthLimit = 10;

// Bob Jenkins' lookup2 mix of three 32-bit words.
inline void jenkinsMix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

inline uint32_t littleEndianWord(const unsigned char* p)
{
    // Built from single bytes, so the key needs no alignment and the result does not depend on the
    // processor's byte order.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// lookup2 over the key's bytes, 12 at a time, as the uthash tables hash them.
uint32_t jenkinsHash(const unsigned char* key, size_t length)
{
    uint32_t a = 0x9e3779b9u;
    uint32_t b = 0x9e3779b9u;
    uint32_t c = 0xfeedbeefu;
    size_t left = length;
    while (left >= 12) {
        a += littleEndianWord(key);
        b += littleEndianWord(key + 4);
        c += littleEndianWord(key + 8);
        jenkinsMix(a, b, c);
        key += 12;
        left -= 12;
    }
    // The length is added at the bottom of c, which is why key[8] starts at shift 8. For "abc" the
    // loop is skipped, c grows by 3 and a by 0x636261.
    c += static_cast<uint32_t>(length);
    switch (left) { // each case adds its byte and falls through to the lower ones
    case 11: c += uint32_t(key[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(key[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(key[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(key[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(key[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(key[5]) << 8; [[fallthrough]];
    case 5: b += key[4]; [[fallthrough]];
    case 4: a += uint32_t(key[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(key[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(key[1]) << 8; [[fallthrough]];
    case 1: a += key[0]; break;
    default: break;
    }
    jenkinsMix(a, b, c);
    return c;
}

uint32_t hashOf(const std::string& key)
{
    return jenkinsHash(reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

uint32_t hashOf(intptr_t key)
{
    // The key is hashed as it lies in memory: on a 64-bit platform its 8 bytes skip the 12-byte
    // loop and enter the switch at case 8.
    unsigned char bytes[sizeof(key)];
    std::memcpy(bytes, &key, sizeof(key));
    return jenkinsHash(bytes, sizeof(bytes));
}

std::string storedKey(const std::string& key)
{
    // A 300-byte key is stored as its bytes 44 to 299, so two long keys with the same last 256
    // bytes are one key. The cut counts bytes and may fall inside a UTF-8 character.
    if (key.size() <= NSDictionary::maxKeyLength) {
        return key;
    }
    return key.substr(key.size() - NSDictionary::maxKeyLength);
}

const char* kindName(NSDictionary::KeyKind kind)
{
    // insert() rules out NONE before it asks for a name, so two outcomes are enough.
    return kind == NSDictionary::KeyKind::STRING ? "string" : "integer";
}

// Declared ahead because the two converters call each other: an array inside an array recurses
// through both.
cocos2d::Ref* objectFromValue(const cocos2d::Value& value);

cocos2d::__Array* arrayFromVector(const cocos2d::ValueVector& values)
{
    cocos2d::__Array* array = cocos2d::__Array::createWithCapacity(static_cast<ssize_t>(values.size()));
    for (const cocos2d::Value& item : values) {
        array->addObject(objectFromValue(item));
    }
    return array;
}

cocos2d::Ref* objectFromValue(const cocos2d::Value& value)
{
    switch (value.getType()) {
    case cocos2d::Value::Type::MAP:
        return NSDictionary::createWithValueMap(value.asValueMap());
    case cocos2d::Value::Type::VECTOR:
        return arrayFromVector(value.asValueVector());
    default:
        return cocos2d::__String::create(value.asString());
    }
}

} // namespace

NSDictionary::NSDictionary() = default;

NSDictionary::~NSDictionary()
{
    removeAllObjects();
}

NSDictionary* NSDictionary::create()
{
    auto* dictionary = new NSDictionary();
    if (!dictionary->init()) {
        delete dictionary;
        return nullptr;
    }
    dictionary->autorelease();
    return dictionary;
}

bool NSDictionary::init()
{
    // A repeated init() therefore starts empty again and without a key kind.
    removeAllObjects();
    return true;
}

NSDictionary* NSDictionary::createWithContentsOfFile(const char* path)
{
    if (path == nullptr || *path == '\0') {
        debugLog("NSDictionary::createWithContentsOfFile: no path given");
        return nullptr;
    }
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    if (fullPath.empty()) {
        debugLog("NSDictionary::createWithContentsOfFile: %s: no such resource", path);
        return nullptr;
    }
    const std::string text = files->getStringFromFile(fullPath);
    cocos2d::ValueMap map;
    std::string error;
    if (!cocos2d::PlistParser::parseDictionary(text.data(), text.size(), map, error)) {
        debugLog("NSDictionary::createWithContentsOfFile: %s is not a property list: %s", fullPath.c_str(),
                 error.c_str());
        return nullptr;
    }
    NSDictionary* dictionary = createWithValueMap(map);
    dictionary->retain(); // the caller's reference outlives the pool
    return dictionary;
}

NSDictionary* NSDictionary::createWithData(const std::string& text)
{
    cocos2d::ValueMap map;
    std::string error;
    if (!cocos2d::PlistParser::parseDictionary(text.data(), text.size(), map, error)) {
        debugLog("NSDictionary::createWithData: %zu bytes of text are not a property list: %s", text.size(),
                 error.c_str());
        return nullptr;
    }
    return createWithValueMap(map);
}

NSDictionary* NSDictionary::createWithValueMap(const cocos2d::ValueMap& map)
{
    NSDictionary* dictionary = create();
    // Elements are inserted in the iteration order of the value map, which is unordered, so
    // allKeys() need not follow the order of the property list.
    for (const auto& entry : map) {
        dictionary->setObject(objectFromValue(entry.second), entry.first);
    }
    return dictionary;
}

std::vector<NSDictionary::ElementList::iterator>& NSDictionary::bucketFor(uint32_t hash)
{
    // Needs a non-empty table: with no buckets the mask would be the largest size_t and the index
    // out of range. insert() allocates first, and remove() comes here only after a successful
    // find().
    return _buckets[hash & (_buckets.size() - 1)];
}

NSDictionary::ElementList::const_iterator NSDictionary::find(KeyKind kind, const std::string& stringKey,
                                                             intptr_t intKey, uint32_t hash) const
{
    if (kind != _keyKind || _buckets.empty()) {
        return _elements.end();
    }
    for (ElementList::iterator it : _buckets[hash & (_buckets.size() - 1)]) {
        // A chain mixes hashes that agree only in their low bits; comparing all 32 bits first
        // spares string comparisons.
        if (it->hash != hash) {
            continue;
        }
        if (kind == KeyKind::STRING ? it->stringKey == stringKey : it->intKey == intKey) {
            return it;
        }
    }
    return _elements.end();
}

cocos2d::Ref* NSDictionary::objectForKey(const std::string& key) const
{
    // Shortened just as on insertion, or the hash of an overlong key would not match the stored
    // one.
    const std::string stored = storedKey(key);
    const auto it = find(KeyKind::STRING, stored, 0, hashOf(stored));
    return it == _elements.end() ? nullptr : it->object;
}

cocos2d::Ref* NSDictionary::objectForKey(intptr_t key) const
{
    const auto it = find(KeyKind::INTEGER, std::string(), key, hashOf(key));
    return it == _elements.end() ? nullptr : it->object;
}

void NSDictionary::setObject(cocos2d::Ref* object, const std::string& key)
{
    insert(object, KeyKind::STRING, storedKey(key), 0);
}

void NSDictionary::setObject(cocos2d::Ref* object, intptr_t key)
{
    insert(object, KeyKind::INTEGER, std::string(), key);
}

void NSDictionary::insert(cocos2d::Ref* object, KeyKind kind, std::string stringKey, intptr_t intKey)
{
    if (object == nullptr) {
        debugLog("NSDictionary::setObject: null object for key \"%s\" ignored", stringKey.c_str());
        return;
    }
    // The kind stays fixed even after removeObjectForKey() has taken out the last element;
    // removeAllObjects() resets it.
    if (_keyKind != KeyKind::NONE && _keyKind != kind) {
        debugLog("NSDictionary::setObject: a %s key is refused by a dictionary of %s keys", kindName(kind),
                 kindName(_keyKind));
        return;
    }
    _keyKind = kind;
    if (_buckets.empty()) {
        _buckets.resize(kInitialBucketCount);
    }
    const uint32_t hash = kind == KeyKind::STRING ? hashOf(stringKey) : hashOf(intKey);
    const auto found = find(kind, stringKey, intKey, hash);
    if (found != _elements.end()) {
        if (found->object == object) {
            return;
        }
        // Retain first: the old object may be the only owner of the new one.
        object->retain();
        const auto element = _elements.erase(found, found); // the same position, writable
        cocos2d::Ref* old = element->object;
        element->object = object;
        old->release();
        return;
    }
    object->retain();
    Element element;
    element.stringKey = std::move(stringKey);
    element.intKey = intKey;
    element.object = object;
    element.hash = hash;
    _elements.push_back(std::move(element));
    auto& chain = bucketFor(hash);
    // List iterators stay valid while other elements come and go, so the chain can keep this one
    // until remove() takes it out.
    chain.push_back(std::prev(_elements.end()));
    // Identical hashes would never spread out: grow only while the table is
    // also fuller than one element per bucket.
    if (chain.size() > kChainLengthLimit && _elements.size() > _buckets.size()) {
        growBuckets();
    }
}

// With 32 buckets this runs when an insertion makes a chain of 11 and the dictionary holds at
// least 33 elements. Hash 37 then moves from bucket 37 & 31 = 5 to 37 & 63 = 37. Only the chains
// are rebuilt, from the stored hashes; a chain reference obtained earlier is dangling afterwards.
void NSDictionary::growBuckets()
{
    std::vector<std::vector<ElementList::iterator>> grown(_buckets.size() * 2);
    for (auto it = _elements.begin(); it != _elements.end(); ++it) {
        grown[it->hash & (grown.size() - 1)].push_back(it);
    }
    _buckets.swap(grown);
}

void NSDictionary::removeObjectForKey(const std::string& key)
{
    remove(KeyKind::STRING, storedKey(key), 0);
}

void NSDictionary::removeObjectForKey(intptr_t key)
{
    remove(KeyKind::INTEGER, std::string(), key);
}

void NSDictionary::remove(KeyKind kind, const std::string& stringKey, intptr_t intKey)
{
    const uint32_t hash = kind == KeyKind::STRING ? hashOf(stringKey) : hashOf(intKey);
    const auto found = find(kind, stringKey, intKey, hash);
    if (found == _elements.end()) {
        return;
    }
    // The chain entry goes before the list element, because erasing the element invalidates the
    // iterator that the chain holds and this loop compares.
    auto& chain = bucketFor(hash);
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        if (*it == found) {
            chain.erase(it);
            break;
        }
    }
    cocos2d::Ref* object = found->object;
    _elements.erase(found);
    object->release(); // last: releasing may destroy objects that call back into us
}

void NSDictionary::removeAllObjects()
{
    // The members are emptied before the first release, so code run by a release finds an empty,
    // usable dictionary, and whatever it inserts is not touched by the loop below.
    ElementList elements;
    elements.swap(_elements);
    _buckets.clear();
    _keyKind = KeyKind::NONE;
    for (Element& element : elements) {
        element.object->release();
    }
}

std::vector<std::string> NSDictionary::allKeys() const
{
    std::vector<std::string> keys;
    if (_keyKind != KeyKind::STRING) {
        return keys;
    }
    keys.reserve(_elements.size());
    for (const Element& element : _elements) {
        keys.push_back(element.stringKey);
    }
    return keys;
}

NSDictionary* NSDictionary::clone() const
{
    NSDictionary* copy = create();
    for (const Element& element : _elements) {
        // Ref and Clonable are unrelated bases, so casting either way needs dynamic_cast. A nested
        // NSDictionary is Clonable itself and is copied level by level through this method.
        auto* clonable = dynamic_cast<cocos2d::Clonable*>(element.object);
        if (clonable == nullptr) {
            debugLog("NSDictionary::clone: the object under key \"%s\" cannot be cloned and is left out",
                     element.stringKey.c_str());
            continue;
        }
        auto* cloned = dynamic_cast<cocos2d::Ref*>(clonable->clone());
        if (cloned == nullptr) {
            continue;
        }
        if (_keyKind == KeyKind::INTEGER) {
            copy->setObject(cloned, element.intKey);
        } else {
            copy->setObject(cloned, element.stringKey);
        }
    }
    return copy;
}

} // namespace NSUI
