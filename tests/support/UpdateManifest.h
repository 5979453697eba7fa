// Manifests of the engine's resource updater, as a test's online service
// publishes them: each asset named with the size and SHA-256 of its bytes.
//
// Any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using ManifestAssets = std::vector<std::pair<std::string, std::string>>; // path, bytes

// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(const std::string& bytes);

// {"version", "packageUrl", "assets": {path: {"size", "sha256"}}}, in the
// order given; paths are written as they stand (a test may make them hostile).
std::string updateManifest(const std::string& packageUrl, const ManifestAssets& assets,
                           const std::string& version = "1.5");

} // namespace testing_support
