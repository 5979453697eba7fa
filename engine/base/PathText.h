// PathText: the text rules of folder paths that every layer above the engine
// shares. An empty path stays empty: "" means "no folder given", and turning
// it into "/" would quietly point at the file system's root.
// Pure functions: any thread.
#pragma once

#include <string>

namespace cocos2d {

class PathText
{
public:
    // The folder with one trailing '/' added when it has none; "" stays "".
    static std::string withSlash(const std::string& folder);
    static bool endsWith(const std::string& text, const std::string& ending);
};

} // namespace cocos2d
