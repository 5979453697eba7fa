// PlistParser: reads an XML property list into Values (dict -> ValueMap,
// array -> ValueVector, string/date/data -> text, integer -> INTEGER (a text
// when it does not fit an int), real -> DOUBLE, true/false -> BOOLEAN).
// Used by FileUtils; stateless, so any thread may call it.
#pragma once

#include "base/Value.h"

#include <cstddef>
#include <string>

namespace cocos2d {

class PlistParser
{
public:
    // Parses a plist whose root (inside <plist>, or bare) is a dict. On
    // failure returns false, leaves out empty and puts the reason in error
    // (the XML parser's own text for malformed XML).
    static bool parseDictionary(const char* data, size_t size, ValueMap& out, std::string& error);
};

} // namespace cocos2d
