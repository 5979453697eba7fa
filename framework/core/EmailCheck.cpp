#include "EmailCheck.h"

#include <regex>

namespace NSUI {

bool isValidEmail(const std::string& text)
{
    static const std::regex pattern(
        "([0-9A-Za-z\\-_\\.]+)@([0-9A-Za-z]+\\.[a-z0-9A-Z]{2,5}(\\.[a-z0-9A-Z]{2,5})?)");
    return std::regex_match(text, pattern);
}

bool isValidAccountCharacters(const std::string& text)
{
    static const std::regex pattern("[0-9A-Za-z\\-_\\.]+");
    return std::regex_match(text, pattern);
}

} // namespace NSUI
