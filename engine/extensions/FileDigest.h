// FileDigest: the SHA-256 of a file's bytes, read in pieces, as the resource
// updater compares it with the manifest.
//
// Static; any thread.
#pragma once

#include <string>

namespace cocos2d {
namespace extension {

class FileDigest
{
public:
    // Lower-case hex; false, with error naming the file and the reason, when
    // the file cannot be read.
    static bool sha256OfFile(const std::string& path, std::string& hex, std::string& error);

private:
    FileDigest() = delete;
};

} // namespace extension
} // namespace cocos2d
