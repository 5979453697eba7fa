// Manifest: the list of resource files that an update should bring, as the
// online service writes it:
//   {"version": "1.5", "packageUrl": "https://host/res",
//    "assets": {"<path>": {"size": <bytes>, "sha256": "<64 hex digits>"}, ...}}
// Each asset is fetched from packageUrl + "/" + path and lands at path below
// the updater's storage folder.
//
// The text comes from the network: every asset path must be a plain relative
// path (no leading "/", no empty, "." or ".." component, no backslash, no
// control character), or the whole manifest is refused, so that no update
// can write outside its folder.
//
// A value type; parse() on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cocos2d {
namespace extension {

class Manifest
{
public:
    struct Asset
    {
        std::string path;
        int64_t size = 0;
        std::string sha256; // lower-case hex
    };

    // False, with error naming the fault, when the text is not such a
    // manifest; the manifest is then left empty.
    bool parse(const std::string& text, std::string& error);

    const std::string& getVersion() const { return _version; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::vector<Asset>& getAssets() const { return _assets; }

    // Whether path may name a file below the storage folder.
    static bool isSafeAssetPath(const std::string& path);

private:
    std::string _version;
    std::string _packageUrl; // without trailing "/"
    std::vector<Asset> _assets; // in the order of the text
};

} // namespace extension
} // namespace cocos2d
