#include "UIJson.h"

#include "DebugLog.h"
#include "StringUtil.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace NSUI {

namespace {

constexpr size_t npos = std::string::npos;
constexpr const char* kBlanks = " \t\r\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the quote at position quote can end a key or a value: what follows
// it, blanks aside, is a separator, a closing bracket, a colon or nothing.
bool endsAString(const std::string& text, size_t quote)
{
    const size_t next = text.find_first_not_of(kBlanks, quote + 1);
    return next == npos || text[next] == ',' || text[next] == '}' || text[next] == ']' || text[next] == ':';
}

// Answers closingQuote() for every opening quote of one text in linear time
// overall. Reading with escapes from any position lands on the first quote
// not consumed by a backslash; walks from different starts fall into step
// after the first character that is neither a backslash nor escaped, so one
// backward pass gives that quote for every position. Without it a text full
// of escaped quotes was rescanned to its end for every string in it.
class QuoteIndex
{
public:
    explicit QuoteIndex(const std::string& text)
        : _text(text)
        , _escapedEnd(text.size() + 2, npos)
    {
        for (size_t i = text.size(); i-- > 0;) {
            if (text[i] == '"') {
                _escapedEnd[i] = i;
            } else if (text[i] == '\\') {
                _escapedEnd[i] = _escapedEnd[i + 2];
            } else {
                _escapedEnd[i] = _escapedEnd[i + 1];
            }
        }
        size_t next = npos;
        _plainNext.assign(text.size() + 1, npos);
        for (size_t i = text.size(); i-- > 0;) {
            if (text[i] == '"') {
                next = i;
            }
            _plainNext[i] = next;
        }
    }

    const std::string& text() const { return _text; }

    // The closing quote of the string whose opening quote is at open. A
    // quote after a backslash is part of the string, unless reading it so
    // runs past where the string can end: older peers wrote values ending in
    // a plain backslash ({"dir":"C:\","name":"DOE"}), which read plainly up
    // to the next quote. npos when neither reading ends the string.
    size_t closingQuote(size_t open) const
    {
        const size_t escaped = _escapedEnd[open + 1];
        if (escaped != npos && endsAString(_text, escaped)) {
            return escaped;
        }
        const size_t plain = _plainNext[open + 1];
        if (plain != npos && endsAString(_text, plain)) {
            return plain;
        }
        return npos;
    }

private:
    const std::string& _text;
    std::vector<size_t> _escapedEnd; // two past the end read as npos
    std::vector<size_t> _plainNext;  // the first quote at or after each position
};

// The position after the bracket that closes the one at open ('[' or '{'),
// brackets inside quoted strings not counted.
size_t afterClosingBracket(const QuoteIndex& quotes, size_t open)
{
    const std::string& text = quotes.text();
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = quotes.closingQuote(i);
            if (i == npos) {
                return npos;
            }
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            return i + 1;
        }
    }
    return npos;
}

// Where a member's value lies: the text strictly between begin and end, and
// where scanning for the next member resumes.
struct ValueSpan
{
    size_t begin = 0;
    size_t end = 0;
    size_t resume = 0;
};

bool findValueAfterColon(const QuoteIndex& quotes, size_t colon, ValueSpan& span)
{
    const std::string& text = quotes.text();
    size_t start = colon + 1;
    while (start < text.size() && isBlank(text[start])) {
        ++start;
    }
    if (start >= text.size()) {
        return false;
    }
    const char first = text[start];
    if (first == '"') {
        const size_t close = quotes.closingQuote(start);
        if (close == npos) {
            return false;
        }
        span = {start, close, close + 1};
        return true;
    }
    if (first == '[' || first == '{') {
        const size_t after = afterClosingBracket(quotes, start);
        if (after == npos) {
            return false;
        }
        span = {start - 1, after, after};
        return true;
    }
    const size_t separator = text.find_first_of(",]}", start);
    if (separator == npos) {
        return false;
    }
    size_t last = separator;
    while (last > start && isBlank(text[last - 1])) {
        --last;
    }
    span = {start - 1, last, separator};
    return true;
}

void appendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The four hex digits at text[at], or false when they are not four hex digits.
bool readHex4(const std::string& text, size_t at, uint32_t& value)
{
    if (at + 4 > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = (value << 4) | digit;
    }
    return true;
}

std::string unescape(const std::string& text)
{
    if (text.find('\\') == npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
        case '"': out += '"'; ++i; continue;
        case '\\': out += '\\'; ++i; continue;
        case '/': out += '/'; ++i; continue;
        case 'b': out += '\b'; ++i; continue;
        case 'f': out += '\f'; ++i; continue;
        case 'n': out += '\n'; ++i; continue;
        case 'r': out += '\r'; ++i; continue;
        case 't': out += '\t'; ++i; continue;
        default: break;
        }
        uint32_t unit = 0;
        if (next != 'u' || !readHex4(text, i + 2, unit)) {
            out += c; // not an escape we know: the backslash stands as written
            continue;
        }
        i += 5;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (i + 6 < text.size() && text[i + 1] == '\\' && text[i + 2] == 'u' && readHex4(text, i + 3, low) &&
                low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 6;
            } else {
                appendUtf8(out, 0xFFFD); // half of a pair cannot be written as UTF-8
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += formatString("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            } else {
                out += c;
            }
            break;
        }
    }
    return out;
}

enum class Scan
{
    Found,
    Missing, // every member was read and none has the key
    Broken,  // the reading stopped before the end of the text
};

Scan scanMembers(const std::string& json, const std::string& key, ValueSpan& found)
{
    const QuoteIndex quotes(json);
    size_t position = 0;
    while (true) {
        const size_t open = json.find('"', position);
        if (open == npos) {
            return Scan::Missing;
        }
        const size_t close = quotes.closingQuote(open);
        if (close == npos) {
            return Scan::Broken;
        }
        const size_t colon = json.find_first_not_of(kBlanks, close + 1);
        if (colon == npos || json[colon] != ':') {
            return Scan::Broken;
        }
        ValueSpan span;
        if (!findValueAfterColon(quotes, colon, span)) {
            return Scan::Broken;
        }
        if (unescape(json.substr(open + 1, close - open - 1)) == key) {
            found = span;
            return Scan::Found;
        }
        position = span.resume;
    }
}

} // namespace

bool UIJson::findValue(const std::string& json, const std::string& key, int& begin, int& end)
{
    ValueSpan span;
    if (scanMembers(json, key, span) != Scan::Found) {
        return false;
    }
    begin = static_cast<int>(span.begin);
    end = static_cast<int>(span.end);
    return true;
}

bool UIJson::isObject(const std::string& json)
{
    const size_t first = json.find_first_not_of(kBlanks);
    const size_t last = json.find_last_not_of(kBlanks);
    if (first == npos || json[first] != '{' || json[last] != '}') {
        return false;
    }
    const QuoteIndex quotes(json);
    return afterClosingBracket(quotes, first) == last + 1;
}

std::string UIJson::getString(const std::string& json, const std::string& key)
{
    return getStringWithDefault(json, key, std::string());
}

std::string UIJson::getStringWithDefault(const std::string& json, const std::string& key,
                                         const std::string& defaultValue)
{
    int begin = 0;
    int end = 0;
    if (!findValue(json, key, begin, end)) {
        return defaultValue;
    }
    const std::string inner = json.substr(static_cast<size_t>(begin) + 1, static_cast<size_t>(end - begin - 1));
    return json[static_cast<size_t>(begin)] == '"' ? unescape(inner) : inner;
}

int UIJson::getInt(const std::string& json, const std::string& key, int defaultValue)
{
    int begin = 0;
    int end = 0;
    if (!findValue(json, key, begin, end)) {
        return defaultValue;
    }
    return std::atoi(getString(json, key).c_str());
}

float UIJson::getFloat(const std::string& json, const std::string& key, float defaultValue)
{
    int begin = 0;
    int end = 0;
    if (!findValue(json, key, begin, end)) {
        return defaultValue;
    }
    return std::strtof(getString(json, key).c_str(), nullptr);
}

void UIJson::setString(std::string& json, const std::string& key, const std::string& value)
{
    const std::string member = "\"" + escape(key) + "\":\"" + escape(value) + "\"";
    const size_t last = json.find_last_not_of(kBlanks);
    if (last == npos) {
        json = "{" + member + "}";
        return;
    }
    // The scan stops at the key: only a text whose brackets and strings all
    // close where it ends is known to hold that member once and no other
    // reading of its tail, so only such a text is edited.
    if (!isObject(json)) {
        debugLog("UIJson::setString: key \"%s\" not set: the text (%zu bytes) is not one object read to its end",
                 key.c_str(), json.size());
        return;
    }
    ValueSpan span;
    const Scan scan = scanMembers(json, key, span);
    if (scan == Scan::Found) {
        const size_t from = span.begin + 1;
        const size_t length = span.end - span.begin - 1;
        if (json[span.begin] == '"') {
            json.replace(from, length, escape(value));
        } else {
            json.replace(from, length, "\"" + escape(value) + "\"");
        }
        return;
    }
    if (scan == Scan::Broken) {
        // The key may be in the part that could not be read: adding it
        // would give the text two members of that name.
        debugLog("UIJson::setString: key \"%s\" not set: the text (%zu bytes) cannot be read to its end",
                 key.c_str(), json.size());
        return;
    }
    const size_t previous = last == 0 ? npos : json.find_last_not_of(kBlanks, last - 1);
    const bool noMembers = previous != npos && json[previous] == '{';
    json.insert(last, noMembers ? member : "," + member);
}

void UIJson::setInt(std::string& json, const std::string& key, int value)
{
    setString(json, key, formatString("%i", value));
}

void UIJson::setFloat(std::string& json, const std::string& key, float value)
{
    setString(json, key, formatString("%.6f", value));
}

} // namespace NSUI
