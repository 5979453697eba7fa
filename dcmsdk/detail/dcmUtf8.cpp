/*
 * Checks, repairs, converts and shortens UTF-8 held in byte strings. Validation and repair both
 * walk the text with sequenceLength(), which judges one character at a time, so they agree on what
 * is invalid.
 */
#include "dcmUtf8.h"

#include <cstring>

namespace dcmSDK {

namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is invalid
// (overlong forms, surrogates and values above U+10FFFF included).
size_t sequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned int codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, the least code point that needs that many bytes. C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong.
    static constexpr unsigned int smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool dcmUtf8::isValid(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string dcmUtf8::replaceInvalid(const std::string& text)
{
    if (isValid(text))
        return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            // Only one byte is passed over, so the next is judged afresh: a cut-off E4 BD yields
            // two replacement characters.
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

bool dcmUtf8::isPlainAscii(const std::string& text)
{
    for (unsigned char c : text) {
        // The escape byte is excluded because it can switch character sets in ISO 2022 text.
        if (c >= 0x80 || c == 0x1B)
            return false;
    }
    return true;
}

std::string dcmUtf8::fromLatin1(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Latin-1 codes equal their code points, so two bytes suffice: E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string dcmUtf8::cut(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped. Cutting 61 C3 A9 to 2 bytes finds A9 there, steps back
    // to C3 and keeps only 61.
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void dcmUtf8::copyTo(const std::string& text, char* buffer, size_t size)
{
    // size must be at least 1: it counts the closing zero, and 0 would wrap around.
    const std::string fitted = cut(text, size - 1);
    std::memcpy(buffer, fitted.data(), fitted.size());
    buffer[fitted.size()] = '\0';
}

std::string dcmUtf8::trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // Zero bytes are removed at the end only, spaces at both ends.
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\0'))
        --end;
    while (begin < end && text[begin] == ' ')
        ++begin;
    return text.substr(begin, end - begin);
}

} // namespace dcmSDK
