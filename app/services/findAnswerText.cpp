/*
 * Finds a tag's bracketed value in a printed query answer by plain text search, taking the first
 * match.
 */
#include "findAnswerText.h"

namespace findAnswerText {

bool containsTag(const std::string& answer, const std::string& tag)
{
    return answer.find(tag) != std::string::npos;
}

std::string valueOf(const std::string& answer, const std::string& tag)
{
    const size_t at = answer.find(tag);
    if (at == std::string::npos) {
        return "";
    }
    // The line end bounds both bracket searches, so an empty element cannot pick up the next
    // line's value.
    size_t lineEnd = answer.find('\n', at);
    if (lineEnd == std::string::npos) {
        lineEnd = answer.size();
    }
    const size_t open = answer.find('[', at);
    if (open == std::string::npos || open >= lineEnd) {
        return "";
    }
    const size_t close = answer.find(']', open + 1);
    if (close == std::string::npos || close >= lineEnd) {
        return "";
    }
    return answer.substr(open + 1, close - open - 1);
}

} // namespace findAnswerText
