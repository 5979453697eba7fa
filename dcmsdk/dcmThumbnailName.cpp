/*
 * Tests the last path component by its length, prefix and final digit.
 */
#include "dcmThumbnailName.h"

#include <cstring>

namespace dcmSDK {

bool dcmThumbnailName::matches(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t prefix = std::strlen(kPrefix);
    // The length test comes first, so back() is not called on an empty path.
    return path.size() - start == prefix + 1 && path.compare(start, prefix, kPrefix) == 0 &&
           path.back() >= '0' && path.back() <= '9';
}

} // namespace dcmSDK
