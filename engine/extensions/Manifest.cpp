/*
 * Turns the manifest's JSON text into a version, a package address and a list of assets in the
 * order of the file, refusing the whole manifest at the first bad entry. parse() checks each field
 * before reading it and passes each asset path through isSafeAssetPath(), since the path later
 * names both a download and a file in the storage folder.
 */
#include "extensions/Manifest.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>

namespace cocos2d {
namespace extension {

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kDigestHexLength = 64;

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool isHexDigest(const std::string& text)
{
    if (text.size() != kDigestHexLength) {
        return false;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

// Accepts only relative paths that cannot climb out of the folder they are joined to.
bool Manifest::isSafeAssetPath(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (char c : path) {
        // A plain char may be signed: the UTF-8 byte 0xc3 would then be -61 and count as a control
        // character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            return false;
        }
    }
    size_t begin = 0;
    // With "<=" the empty part after a final slash is visited too, so "ui/" is refused just like
    // "ui//a".
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(begin, end - begin);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

bool Manifest::parse(const std::string& text, std::string& error)
{
    _version.clear();
    _packageUrl.clear();
    _assets.clear();

    // The last argument turns exceptions off; bad text gives a discarded value instead.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "the manifest is not a JSON object";
        return false;
    }
    if (root.contains("version")) {
        if (!root["version"].is_string()) {
            error = "\"version\" is not a text";
            return false;
        }
        _version = root["version"].get<std::string>();
    }
    if (!root.contains("packageUrl") || !root["packageUrl"].is_string()) {
        error = "\"packageUrl\" is missing or not a text";
        return false;
    }
    std::string packageUrl = root["packageUrl"].get<std::string>();
    if (!startsWithNoCase(packageUrl, "http://") && !startsWithNoCase(packageUrl, "https://")) {
        error = "\"packageUrl\" \"" + packageUrl + "\" is not an http or https address";
        return false;
    }
    // The updater puts its own "/" between address and path, so a base ending in "files//" is cut
    // to "files".
    while (!packageUrl.empty() && packageUrl.back() == '/') {
        packageUrl.pop_back();
    }
    if (!root.contains("assets") || !root["assets"].is_object()) {
        error = "\"assets\" is missing or not an object";
        return false;
    }
    std::vector<Asset> assets;
    for (const auto& entry : root["assets"].items()) {
        const std::string& path = entry.key();
        if (!isSafeAssetPath(path)) {
            error = "asset path \"" + path + "\" is not a plain relative path";
            return false;
        }
        const Json& value = entry.value();
        // The -1 stays for a missing size, for a text or a fraction such as 10.5, and for numbers
        // above INT64_MAX, so one test below refuses them all.
        int64_t size = -1;
        if (value.is_object() && value.contains("size")) {
            const Json& sizeValue = value["size"];
            // Tested first because is_number_integer() is true for unsigned values as well, and
            // reading a huge one as int64_t would wrap.
            if (sizeValue.is_number_unsigned()) {
                const uint64_t bytes = sizeValue.get<uint64_t>();
                size = bytes <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(bytes) : -1;
            } else if (sizeValue.is_number_integer()) {
                size = sizeValue.get<int64_t>();
            }
        }
        if (size < 0) {
            error = "asset \"" + path + "\" has no size in bytes";
            return false;
        }
        if (!value.contains("sha256") || !value["sha256"].is_string() ||
            !isHexDigest(value["sha256"].get<std::string>())) {
            error = "asset \"" + path + "\" has no SHA-256 digest of 64 hex digits";
            return false;
        }
        assets.push_back({path, size, lowerCase(value["sha256"].get<std::string>())});
    }
    // Stored only once every asset has passed, so a refused manifest leaves the address and the
    // list empty.
    _packageUrl = packageUrl;
    _assets = std::move(assets);
    return true;
}

} // namespace extension
} // namespace cocos2d
