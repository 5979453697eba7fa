// dcmThumbnailName: which files of a series folder are the list's thumbnails.
#include "dcmThumbnailName.h"

#include <gtest/gtest.h>

namespace {

TEST(dcmThumbnailNameTest, onlyThePrefixAndOneDigitIsAThumbnail)
{
    struct Case
    {
        const char* path;
        bool thumbnail;
    } cases[] = {
        {"thrumb0", true},
        {"thrumb9", true},
        {"/store/p/s/r/thrumb5", true},
        {"thrumb", false},            // no digit
        {"thrumb10", false},          // two digits
        {"thrumbA", false},
        {"thrumb0.part", false},      // still being written: not yet the list's
        {"xthrumb0", false},
        {"/store/thrumb0/1.dcm", false}, // a folder of that name holds images
        {"1.2.840.113619.2.1", false},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dcmSDK::dcmThumbnailName::matches(c.path), c.thumbnail) << c.path;
    }
}

} // namespace
