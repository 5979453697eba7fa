// dcmThumbnailName: the pictures the study list writes beside a series'
// files, "thrumb0" to "thrumb5". They live in the store's series folders but
// are no part of the study: the sender, the share's archive, the series
// scanner and the store's indexer all leave them out through this one rule.
// Threads: any; pure functions.
#pragma once

#include <string>

namespace dcmSDK {

struct dcmThumbnailName
{
    static constexpr const char* kPrefix = "thrumb";

    // True for a file name (or a path ending in one) of the prefix and one digit.
    static bool matches(const std::string& path);
};

} // namespace dcmSDK
