/*
 * Turns the text of an XML property list into a tree of Values. parseDictionary lets tinyxml2
 * build the document, steps inside <plist> and hands the root dict to parseDict. From there
 * parseDict and parseArray call parseValue for their children, and parseValue calls them back for
 * nested containers, with depth counting the levels. The first failure writes its reason to error
 * and returns false through every caller, so no later element is read.
 */
#include "PlistParser.h"

#include <tinyxml2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cocos2d {

namespace {

// tinyxml2 refuses deeper documents itself; this keeps our recursion bounded
// even if that limit changes.
constexpr int kMaxDepth = 200;

// GetText gives null for an element without text, such as <string/>, which becomes an empty string
// here.
std::string textOf(const tinyxml2::XMLElement* element)
{
    const char* text = element->GetText();
    return text != nullptr ? std::string(text) : std::string();
}

std::string where(const tinyxml2::XMLElement* element)
{
    return std::string("<") + element->Name() + "> at line " + std::to_string(element->GetLineNum());
}

// strtoll and strtod skip leading blanks themselves, so this checks only what follows the number:
// "42 " passes and "42px" does not.
bool isBlank(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
        ++p;
    }
    return *p == '\0';
}

bool parseValue(const tinyxml2::XMLElement* element, int depth, Value& out, std::string& error);

// Reads children in pairs, a <key> and the element after it, and moves on from the value to the
// next key. On failure out may hold the pairs read so far.
bool parseDict(const tinyxml2::XMLElement* element, int depth, ValueMap& out, std::string& error)
{
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;) {
        if (std::strcmp(child->Name(), "key") != 0) {
            error = "expected <key> in <dict>, found " + where(child);
            return false;
        }
        std::string key = textOf(child);
        const tinyxml2::XMLElement* valueElement = child->NextSiblingElement();
        if (valueElement == nullptr) {
            error = "key \"" + key + "\" has no value, " + where(child);
            return false;
        }
        Value value;
        if (!parseValue(valueElement, depth + 1, value, error)) {
            return false;
        }
        // A repeated key replaces the earlier value. The key is moved only here, after the error
        // message that needs it.
        out[std::move(key)] = std::move(value);
        child = valueElement->NextSiblingElement();
    }
    return true;
}

bool parseArray(const tinyxml2::XMLElement* element, int depth, ValueVector& out, std::string& error)
{
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        Value value;
        if (!parseValue(child, depth + 1, value, error)) {
            return false;
        }
        out.push_back(std::move(value));
    }
    return true;
}

// The root dict counts as depth 0 and its values as 1, so a value at depth 200 is read and one at
// 201 is refused. out is set only on success.
bool parseValue(const tinyxml2::XMLElement* element, int depth, Value& out, std::string& error)
{
    if (depth > kMaxDepth) {
        error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels, " + where(element);
        return false;
    }
    const char* name = element->Name();
    if (std::strcmp(name, "dict") == 0) {
        ValueMap map;
        if (!parseDict(element, depth, map, error)) {
            return false;
        }
        out = Value(std::move(map));
    } else if (std::strcmp(name, "array") == 0) {
        ValueVector vector;
        if (!parseArray(element, depth, vector, error)) {
            return false;
        }
        out = Value(std::move(vector));
    } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0) {
        out = Value(textOf(element));
    } else if (std::strcmp(name, "integer") == 0) {
        const std::string text = textOf(element);
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // turn a small number into text.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // No digits at all, as in an empty <integer/>, leaves end at the start and is an error.
        if (end == text.c_str() || !isBlank(end)) {
            error = "\"" + text + "\" is not an integer, " + where(element);
            return false;
        }
        // 2147483647 becomes an int, while 2147483648 stays text.
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
            out = Value(text); // kept exactly rather than cut to an int
        } else {
            out = Value(static_cast<int>(v));
        }
    } else if (std::strcmp(name, "real") == 0) {
        const std::string text = textOf(element);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || !isBlank(end)) {
            error = "\"" + text + "\" is not a real number, " + where(element);
            return false;
        }
        out = Value(v);
    } else if (std::strcmp(name, "true") == 0) {
        out = Value(true);
    } else if (std::strcmp(name, "false") == 0) {
        out = Value(false);
    } else {
        error = std::string("unknown element ") + where(element);
        return false;
    }
    return true;
}

} // namespace

bool PlistParser::parseDictionary(const char* data, size_t size, ValueMap& out, std::string& error)
{
    out.clear();
    if (data == nullptr || size == 0) {
        error = "empty document";
        return false;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(data, size) != tinyxml2::XML_SUCCESS) {
        const char* text = document.ErrorStr();
        error = text != nullptr ? text : "XML error";
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    // A document may start with the dict itself; only a <plist> wrapper is stepped into, and only
    // its first child element counts.
    if (root != nullptr && std::strcmp(root->Name(), "plist") == 0) {
        root = root->FirstChildElement();
    }
    if (root == nullptr || std::strcmp(root->Name(), "dict") != 0) {
        error = root == nullptr ? "no dict in the document" : "the root is " + where(root) + ", not <dict>";
        return false;
    }
    // Parsing fills a local map, so a failure halfway leaves the caller's out as cleared above.
    ValueMap map;
    if (!parseDict(root, 0, map, error)) {
        return false;
    }
    out = std::move(map);
    return true;
}

} // namespace cocos2d
