/*
 * Builds a flat JSON object as text: each add appends a name and its value to one string, in the
 * order of the calls, and str puts the braces around it.
 */
#include "dcmJsonText.h"

#include <cstdio>

namespace dcmSDK {

std::string dcmJsonText::escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and pass through
    // unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char code[8];
                std::snprintf(code, sizeof(code), "\\u%04x", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

void dcmJsonText::key(const char* name)
{
    if (!_body.empty())
        _body += ",";
    _body += "\"" + escape(name) + "\":";
}

dcmJsonText& dcmJsonText::add(const char* name, const std::string& text)
{
    key(name);
    _body += "\"" + escape(text) + "\"";
    return *this;
}

dcmJsonText& dcmJsonText::add(const char* name, long long number)
{
    key(name);
    _body += std::to_string(number);
    return *this;
}

dcmJsonText& dcmJsonText::add(const char* name, double number)
{
    key(name);
    char text[32];
    // Two decimals: 3.14159 becomes 3.14.
    std::snprintf(text, sizeof(text), "%.2f", number);
    _body += text;
    return *this;
}

} // namespace dcmSDK
