/*
 * Manages one malloc'ed buffer and its size. Copies go through copy(), which duplicates the bytes;
 * moves, fastSet and takeBuffer pass the pointer on without copying and leave a single owner.
 */
#include "Data.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace cocos2d {

const Data Data::Null;

Data::Data(const Data& other)
{
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data()
{
    clear();
}

Data& Data::operator=(const Data& other)
{
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size)
{
    // The old contents stay until the new block is filled, so a failed allocation throws with this
    // object unchanged.
    unsigned char* fresh = nullptr;
    if (bytes != nullptr && size > 0) {
        fresh = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (fresh == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(fresh, bytes, static_cast<size_t>(size));
    }
    // Allocate before freeing: bytes may point into this object's own buffer.
    clear();
    if (fresh != nullptr) {
        _bytes = fresh;
        _size = size;
    }
}

void Data::fastSet(unsigned char* bytes, ssize_t size)
{
    // The buffer is already owned here: clearing first would free the very bytes being set, so
    // only the size changes.
    if (bytes == _bytes) {
        _size = bytes != nullptr && size > 0 ? size : 0;
        return;
    }
    clear();
    _bytes = bytes;
    // A size of 0 or less is stored as 0, but the pointer is still kept and freed later.
    _size = bytes != nullptr && size > 0 ? size : 0;
}

unsigned char* Data::takeBuffer(ssize_t* size)
{
    unsigned char* bytes = _bytes;
    if (size != nullptr) {
        *size = _size;
    }
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

void Data::clear()
{
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace cocos2d
