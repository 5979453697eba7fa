/*
 * Converts between bytes and Base64 text in 24-bit groups, three bytes on one side and four
 * characters on the other. The public functions under both spellings lead to one shared encode and
 * one shared decode, which allocate the result with malloc and pass ownership to the caller. The
 * string forms wrap the same pair but copy the result and free the buffer themselves. Decoding
 * reads its input twice, first to validate and count, then to write.
 */
#include "base64.h"

#include <climits>
#include <cstdlib>

namespace cocos2d {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The markers are negative so that they cannot collide with the values 0 to 63.
constexpr int kInvalid = -1;
constexpr int kSpace = -2;
constexpr int kPad = -3;

// The inverse of kAlphabet: it gives a character's position there, so 'A' is 0, 'a' is 26 and '/'
// is 63. The two must be changed together.
int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
    case '+': return 62;
    case '/': return 63;
    case '=': return kPad;
    case ' ': case '\t': case '\r': case '\n': case '\v': case '\f': return kSpace;
    default: return kInvalid;
    }
}

// Encoded length for n input bytes, or -1 when it does not fit an int.
long long encodedLength(unsigned int n)
{
    // Every started group of three bytes costs four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The wider type keeps n + 2 from wrapping near the top of the unsigned range.
    const long long length = (static_cast<long long>(n) + 2) / 3 * 4;
    return length > INT_MAX - 1 ? -1 : length;
}

int encode(const unsigned char* in, unsigned int inLength, char** out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    if (in == nullptr && inLength > 0) {
        return -1;
    }
    const long long length = encodedLength(inLength);
    if (length < 0) {
        return -1;
    }
    // The extra byte is for the NUL. Empty input still allocates that one byte, so the caller gets
    // "" and not null.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) {
        return -1;
    }
    char* p = text;
    unsigned int i = 0;
    // The length check above caps inLength well below the unsigned maximum, so i + 3 cannot wrap.
    for (; i + 3 <= inLength; i += 3) {
        // "Man" is 77, 97, 110, which joins to 0x4D616E and splits into 19, 22, 5, 46, giving
        // "TWFu".
        const unsigned int group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *p++ = kAlphabet[(group >> 18) & 63];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = kAlphabet[(group >> 6) & 63];
        *p++ = kAlphabet[group & 63];
    }
    const unsigned int rest = inLength - i;
    if (rest > 0) {
        // The absent bytes count as zero bits. "M" alone gives 0x4D0000, so 19 and 16 and then two
        // pads, "TQ=="; "Ma" gives "TWE=".
        unsigned int group = in[i] << 16;
        if (rest == 2) {
            group |= in[i + 1] << 8;
        }
        *p++ = kAlphabet[(group >> 18) & 63];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *p++ = '=';
    }
    *p = '\0';
    *out = text;
    return static_cast<int>(p - text);
}

int decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    // A null input is an error only when a length is claimed for it; otherwise it counts as empty.
    if (in == nullptr || inLength == 0) {
        return in == nullptr && inLength > 0 ? -1 : 0;
    }

    // First pass: validate and count, so the buffer is sized exactly.
    unsigned long long symbols = 0; // alphabet characters and pads, spaces skipped
    unsigned int pads = 0;
    for (unsigned int i = 0; i < inLength; ++i) {
        const int v = sextet(in[i]);
        if (v == kSpace) {
            continue;
        }
        if (v == kInvalid) {
            return -1;
        }
        if (v == kPad) {
            ++pads;
        } else if (pads > 0) {
            return -1; // data after padding
        }
        ++symbols;
    }
    if (symbols == 0) {
        return 0;
    }
    if (symbols % 4 != 0 || pads > 2) {
        return -1;
    }
    // Each pad stands for one byte less: "TQ==" has 4 symbols and 2 pads, so 4 / 4 * 3 - 2 = 1.
    const unsigned long long byteCount = symbols / 4 * 3 - pads;
    if (byteCount > static_cast<unsigned long long>(INT_MAX - 1)) {
        return -1;
    }
    if (byteCount == 0) {
        return -1; // "====" style input: padding with no data
    }

    // Whole groups are written, padding included, so the buffer holds
    // symbols / 4 * 3 bytes (at least byteCount + 1 when padded) plus the NUL.
    const size_t capacity = static_cast<size_t>(symbols / 4 * 3) + 1;
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(capacity));
    if (bytes == nullptr) {
        return -1;
    }
    unsigned char* p = bytes;
    unsigned int group = 0;
    int filled = 0;
    for (unsigned int i = 0; i < inLength; ++i) {
        const int v = sextet(in[i]);
        if (v == kSpace) {
            continue;
        }
        // A pad shifts in zeros so that the last group fills up and gets written: "TQ==" stores
        // 77, 0, 0. Invalid characters cannot reach this point, since the first pass returned on
        // them.
        group = (group << 6) | static_cast<unsigned int>(v == kPad ? 0 : v);
        // The symbol count is a multiple of four, so no partial group is left when the loop ends.
        if (++filled == 4) {
            *p++ = static_cast<unsigned char>(group >> 16);
            *p++ = static_cast<unsigned char>(group >> 8);
            *p++ = static_cast<unsigned char>(group);
            group = 0;
            filled = 0;
        }
    }
    bytes[byteCount] = '\0'; // over the padding's placeholder bytes, if any
    *out = bytes;
    return static_cast<int>(byteCount);
}

} // namespace

int base64Encode(const unsigned char* in, unsigned int inLength, char** out)
{
    return encode(in, inLength, out);
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    return decode(in, inLength, out);
}

int safeBase64Encode(const unsigned char* in, unsigned int inLength, char** out)
{
    return encode(in, inLength, out);
}

int safeBase64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    return decode(in, inLength, out);
}

std::string safeBase64EncodeString(const std::string& text)
{
    // encode takes an unsigned length; a longer text is refused here, as the cast below would cut
    // its size short.
    if (text.size() > UINT_MAX) {
        return std::string();
    }
    char* encoded = nullptr;
    const int length = encode(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<unsigned int>(text.size()), &encoded);
    std::string result;
    if (length > 0) {
        result.assign(encoded, static_cast<size_t>(length));
    }
    // The buffer is null after a failure and a real allocation after empty input; free() accepts
    // both.
    std::free(encoded);
    return result;
}

std::string safeBase64DecodeString(const std::string& text)
{
    if (text.size() > UINT_MAX) {
        return std::string();
    }
    unsigned char* decoded = nullptr;
    const int length = decode(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<unsigned int>(text.size()), &decoded);
    std::string result;
    if (length > 0) {
        // The byte count bounds the copy, not the NUL, so zero bytes inside the data survive.
        result.assign(reinterpret_cast<const char*>(decoded), static_cast<size_t>(length));
    }
    std::free(decoded);
    return result;
}

} // namespace cocos2d
