// Data: a block of bytes that this object owns (malloc'ed; freed with free()).
// Files are read into it. Copies duplicate the bytes; moves hand them over.
// A plain value object: callers that share one between threads guard it.
#pragma once

#include <sys/types.h>

namespace cocos2d {

class Data
{
public:
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Copies size bytes; a null source or a size <= 0 leaves the object empty.
    void copy(const unsigned char* bytes, ssize_t size);
    // Takes ownership of bytes, which must come from malloc (freed with free()).
    void fastSet(unsigned char* bytes, ssize_t size);
    // Hands the bytes to the caller (who frees them with free()); the object
    // becomes empty.
    unsigned char* takeBuffer(ssize_t* size);

    void clear();
    bool isNull() const { return _bytes == nullptr || _size <= 0; }

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

} // namespace cocos2d
