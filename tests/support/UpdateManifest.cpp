/*
 * Builds the manifest text by joining strings, hashing each asset through a temporary file because
 * the engine's digest function takes a path. Failures are recorded as test failures and don't stop
 * the building.
 */
#include "UpdateManifest.h"

#include "FileBytes.h"

#include "extensions/FileDigest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace testing_support {

std::string sha256Hex(const std::string& bytes)
{
    char name[] = "/tmp/glenarch-digest-XXXXXX";
    const int fd = ::mkstemp(name);
    // EXPECT rather than ASSERT, because a fatal assertion can't return from a function with a
    // result; hence the separate check below.
    EXPECT_GE(fd, 0) << "cannot make a temporary file for a digest";
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    EXPECT_TRUE(writeFile(name, bytes)) << "cannot write " << name;
    std::string hex;
    std::string error;
    EXPECT_TRUE(cocos2d::extension::FileDigest::sha256OfFile(name, hex, error)) << error;
    std::remove(name);
    return hex;
}

std::string updateManifest(const std::string& packageUrl, const ManifestAssets& assets, const std::string& version)
{
    std::string entries;
    for (const auto& asset : assets) {
        // An asset "a" holding "xyz" adds "a":{"size":3,...}, with a comma before every entry but
        // the first.
        entries += std::string(entries.empty() ? "" : ",") + "\"" + asset.first + "\":{\"size\":" +
                   std::to_string(asset.second.size()) + ",\"sha256\":\"" + sha256Hex(asset.second) + "\"}";
    }
    return "{\"version\":\"" + version + "\",\"packageUrl\":\"" + packageUrl + "\",\"assets\":{" + entries + "}}";
}

} // namespace testing_support
