// dcmUtf8: byte-level helpers for the UTF-8 texts the library hands out.
// Threads: any; no state.
#pragma once

#include <cstddef>
#include <string>

namespace dcmSDK {

class dcmUtf8
{
public:
    static bool isValid(const std::string& text);
    // The text with each byte that starts no valid UTF-8 character replaced
    // by U+FFFD.
    static std::string replaceInvalid(const std::string& text);
    // True when no byte needs a character-set conversion (7-bit, no ESC).
    static bool isPlainAscii(const std::string& text);
    // Each byte taken as ISO 8859-1.
    static std::string fromLatin1(const std::string& text);
    // The longest prefix of at most maxBytes bytes that ends on a character boundary.
    static std::string cut(const std::string& text, size_t maxBytes);
    // Copies text cut to size - 1 bytes and a NUL into buffer (size >= 1).
    static void copyTo(const std::string& text, char* buffer, size_t size);
    // Removes trailing blanks and NULs, and leading blanks.
    static std::string trim(const std::string& text);
};

} // namespace dcmSDK
