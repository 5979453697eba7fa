// dcmPathText: the folder-path rule of the library's side, the same as the
// engine's (the library does not link the engine): one trailing '/' added
// when missing, and an empty path stays empty, since "" means "no folder
// given" and "/" would point at the file system's root.
// Pure functions: any thread.
#pragma once

#include <string>

namespace dcmSDK {

class dcmPathText
{
public:
    static std::string withSlash(const std::string& folder)
    {
        return !folder.empty() && folder.back() != '/' ? folder + "/" : folder;
    }
};

} // namespace dcmSDK
