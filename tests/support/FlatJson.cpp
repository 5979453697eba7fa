/*
 * Parses one JSON object without nesting into key and value pairs, and looks keys and values up in
 * the result. parseFlatJson() drives a Reader whose position moves only forward: a step takes its
 * token or fails with a message, and the first failure ends the parse. Strings and bare values
 * both end up as plain text, so 12 and "12" look the same to the caller.
 */
#include "FlatJson.h"

#include <cctype>

namespace testing_support {

namespace {

// Holds a reference to the text, so the text must outlive the reader.
class Reader
{
public:
    explicit Reader(const std::string& text) : _text(text) {}

    void skipBlanks()
    {
        while (_at < _text.size() && std::isspace(static_cast<unsigned char>(_text[_at]))) ++_at;
    }
    // Skips blanks even when the character does not match, but leaves that character in place, so
    // the caller can try another one.
    bool take(char c)
    {
        skipBlanks();
        if (_at < _text.size() && _text[_at] == c) {
            ++_at;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        skipBlanks();
        return _at == _text.size();
    }
    bool peek(char c)
    {
        skipBlanks();
        return _at < _text.size() && _text[_at] == c;
    }

    bool readString(std::string& out, std::string& error)
    {
        if (!take('"')) {
            error = "a string expected at " + std::to_string(_at);
            return false;
        }
        out.clear();
        while (_at < _text.size()) {
            const char c = _text[_at++];
            if (c == '"') return true;
            // The cast keeps UTF-8 bytes from 0x80 up out of this test, where a signed char would
            // be negative.
            if (static_cast<unsigned char>(c) < 0x20) {
                error = "a raw control character in a string at " + std::to_string(_at - 1);
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A lone backslash at the end leaves the loop and falls to the unterminated error
            // below.
            if (_at >= _text.size()) break;
            const char e = _text[_at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (_at + 4 > _text.size() ||
                    _text.substr(_at, 4).find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                    error = "a bad \\u escape";
                    return false;
                }
                // The digits were checked above, so stoul() cannot throw. The code then becomes
                // UTF-8: 00e9 gives the bytes C3 A9, and 20ac gives E2 82 AC.
                const unsigned long code = std::stoul(_text.substr(_at, 4), nullptr, 16);
                _at += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                error = std::string("a bad escape \\") + e;
                return false;
            }
        }
        error = "an unterminated string";
        return false;
    }

    // Stops at a comma, a closing brace or a blank without consuming it, since the caller takes
    // the separator next. An empty result, as in {"a":}, is an error.
    bool readBare(std::string& out, std::string& error)
    {
        skipBlanks();
        const size_t start = _at;
        while (_at < _text.size() && _text[_at] != ',' && _text[_at] != '}' &&
               !std::isspace(static_cast<unsigned char>(_text[_at]))) {
            if (_text[_at] == '{' || _text[_at] == '[' || _text[_at] == '"') {
                error = "a nested or malformed value at " + std::to_string(_at);
                return false;
            }
            ++_at;
        }
        out = _text.substr(start, _at - start);
        if (out.empty()) {
            error = "a missing value at " + std::to_string(start);
            return false;
        }
        return true;
    }

private:
    const std::string& _text;
    size_t _at = 0;
};

} // namespace

// On failure members keeps the pairs read before the error; on success error is left as it was.
bool parseFlatJson(const std::string& text, FlatJsonMembers& members, std::string& error)
{
    members.clear();
    Reader reader(text);
    if (!reader.take('{')) {
        error = "no opening brace";
        return false;
    }
    if (!reader.take('}')) {
        // A comma promises another member, so {"a":1,} fails at the closing brace, where
        // readString() wants a quote.
        do {
            std::string key;
            std::string value;
            if (!reader.readString(key, error)) return false;
            if (!reader.take(':')) {
                error = "no colon after \"" + key + "\"";
                return false;
            }
            const bool ok = reader.peek('"') ? reader.readString(value, error) : reader.readBare(value, error);
            if (!ok) return false;
            // Duplicate keys stay in the list, so a test can find them with flatJsonKeys().
            members.emplace_back(key, value);
        } while (reader.take(','));
        if (!reader.take('}')) {
            error = "no closing brace after the members";
            return false;
        }
    }
    if (!reader.atEnd()) {
        error = "text after the closing brace";
        return false;
    }
    return true;
}

std::vector<std::string> flatJsonKeys(const FlatJsonMembers& members)
{
    std::vector<std::string> keys;
    for (const auto& member : members) keys.push_back(member.first);
    return keys;
}

std::string flatJsonValue(const FlatJsonMembers& members, const std::string& key)
{
    for (const auto& member : members) {
        if (member.first == key) return member.second;
    }
    return "<absent>";
}

} // namespace testing_support
