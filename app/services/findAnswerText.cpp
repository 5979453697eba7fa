#include "findAnswerText.h"

namespace findAnswerText {

namespace {

// Where the element's line begins: "(gggg,eeee)" at the start of a line, as
// the library prints a top-level element. The same text inside a value, or
// an indented element of a sequence item, is not the element.
size_t elementLine(const std::string& answer, const std::string& tag)
{
    const std::string marker = "(" + tag + ")";
    for (size_t at = answer.find(marker); at != std::string::npos; at = answer.find(marker, at + 1)) {
        if (at == 0 || answer[at - 1] == '\n') {
            return at;
        }
    }
    return std::string::npos;
}

} // namespace

bool containsTag(const std::string& answer, const std::string& tag)
{
    return elementLine(answer, tag) != std::string::npos;
}

std::string valueOf(const std::string& answer, const std::string& tag)
{
    const size_t at = elementLine(answer, tag);
    if (at == std::string::npos) {
        return "";
    }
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
