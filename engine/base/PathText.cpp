#include "base/PathText.h"

namespace cocos2d {

std::string PathText::withSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() != '/' ? folder + "/" : folder;
}

bool PathText::endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace cocos2d
