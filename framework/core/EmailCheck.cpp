#include "EmailCheck.h"

namespace NSUI {

namespace {

// The longest address a mail system delivers to; a longer text is refused
// before it is looked at, whatever was typed or pasted.
constexpr size_t kMaxEmailLength = 254;

bool isLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAccountCharacter(char c)
{
    return isLetterOrDigit(c) || c == '-' || c == '_' || c == '.';
}

// text[from, to) is 2 to 5 letters or digits.
bool isShortLabel(const std::string& text, size_t from, size_t to)
{
    if (to < from + 2 || to > from + 5) {
        return false;
    }
    for (size_t i = from; i < to; ++i) {
        if (!isLetterOrDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// A label of letters and digits, a dot and 2-5 letters or digits, optionally
// one more dot and 2-5 letters or digits.
bool isValidDomain(const std::string& text, size_t from)
{
    size_t firstDot = from;
    while (firstDot < text.size() && isLetterOrDigit(text[firstDot])) {
        ++firstDot;
    }
    if (firstDot == from || firstDot == text.size() || text[firstDot] != '.') {
        return false;
    }
    const size_t secondDot = text.find('.', firstDot + 1);
    if (secondDot == std::string::npos) {
        return isShortLabel(text, firstDot + 1, text.size());
    }
    return isShortLabel(text, firstDot + 1, secondDot) && isShortLabel(text, secondDot + 1, text.size());
}

} // namespace

// A character scan rather than std::regex: the library's matcher recurses
// once per character and a long pasted text overflows the stack.
bool isValidEmail(const std::string& text)
{
    if (text.size() > kMaxEmailLength) {
        return false;
    }
    size_t at = 0;
    while (at < text.size() && isAccountCharacter(text[at])) {
        ++at;
    }
    if (at == 0 || at == text.size() || text[at] != '@') {
        return false;
    }
    return isValidDomain(text, at + 1);
}

bool isValidAccountCharacters(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!isAccountCharacter(c)) {
            return false;
        }
    }
    return true;
}

} // namespace NSUI
