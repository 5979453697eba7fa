/*
 * Checks the base64 encoders and decoders of the engine against known vectors, random data and
 * malformed text. The tests reach the buffer functions through two helpers, decode and encode,
 * which hand over an input block without a terminator, copy the result into a string and free the
 * buffer the function allocated. The string versions are called directly and compared with the
 * same expectations. A failed decode has to show in two ways at once: a length of zero or less and
 * a null output pointer.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

// The input in a heap block of exactly its size, no terminator after it, so
// that AddressSanitizer reports any read past the end.
std::unique_ptr<unsigned char[]> exactCopy(const std::string& text)
{
    // An empty text gets a block of one byte, so the pointer passed on still refers to real
    // storage when the length is zero.
    std::unique_ptr<unsigned char[]> block(new unsigned char[text.size() > 0 ? text.size() : 1]);
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

// What one decoder call gave, copied out so that it outlives the freed buffer. The bytes and the
// terminator flag are filled only for a positive length with a buffer; otherwise they keep their
// defaults.
struct Decoded
{
    int length = 0;
    std::string bytes;
    bool terminated = false;
    bool outIsNull = true;
};

// Takes over the buffer that fn allocates and releases it with free, so a decoder has to allocate
// with malloc or its kin. An empty text is passed as a null pointer with length zero.
Decoded decode(const std::string& text, int (*fn)(const unsigned char*, unsigned int, unsigned char**))
{
    auto block = exactCopy(text);
    // A decoder that returned without touching out would leave 0x1 here; outIsNull would then be
    // false, and free would get an address that was never allocated.
    unsigned char* out = reinterpret_cast<unsigned char*>(0x1); // must be overwritten
    Decoded result;
    result.length = fn(text.empty() ? nullptr : block.get(), static_cast<unsigned int>(text.size()), &out);
    result.outIsNull = out == nullptr;
    if (out != nullptr && result.length > 0) {
        result.bytes.assign(reinterpret_cast<char*>(out), static_cast<size_t>(result.length));
        // Reads the byte just after the data, so a decoder has to allocate at least length + 1
        // bytes.
        result.terminated = out[result.length] == '\0';
    }
    std::free(out);
    return result;
}

std::string encode(const std::string& bytes, int (*fn)(const unsigned char*, unsigned int, char**))
{
    auto block = exactCopy(bytes);
    char* out = nullptr;
    const int length = fn(block.get(), static_cast<unsigned int>(bytes.size()), &out);
    EXPECT_GE(length, 0);
    EXPECT_NE(out, nullptr);
    // Built from the returned length; the strlen check then shows that the terminator sits exactly
    // there and no NUL comes earlier.
    std::string text = out != nullptr ? std::string(out, static_cast<size_t>(length)) : std::string();
    if (out != nullptr) {
        EXPECT_EQ(std::strlen(out), static_cast<size_t>(length));
    }
    std::free(out);
    return text;
}

} // namespace

TEST(Base64Test, EncodesAndDecodesTheStandardVectors)
{
    // Lengths one to six cover each remainder modulo three twice. The last two reach the symbols +
    // and /: the bytes 00 ff fe split into the six-bit values 0, 15, 63, 62, which are A, P, / and
    // +. That entry needs its explicit length because a plain literal would end at the leading
    // NUL.
    const std::pair<std::string, std::string> vectors[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(encode(plain, base64Encode), text);
        EXPECT_EQ(encode(plain, safeBase64Encode), text);
        EXPECT_EQ(safeBase64EncodeString(plain), text);
        for (auto fn : {base64Decode, safeBase64Decode}) {
            const Decoded decoded = decode(text, fn);
            EXPECT_EQ(decoded.length, static_cast<int>(plain.size()));
            EXPECT_EQ(decoded.bytes, plain);
            EXPECT_TRUE(decoded.terminated);
        }
        EXPECT_EQ(safeBase64DecodeString(text), plain);
    }
}

TEST(Base64Test, EveryLengthAndByteValueRoundTrips)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 random(20240611);
    for (size_t length = 0; length < 300; ++length) {
        std::string bytes(length, '\0');
        for (auto& b : bytes) {
            b = static_cast<char>(random() & 0xff);
        }
        const std::string text = encode(bytes, safeBase64Encode);
        // Each started group of three bytes becomes four symbols: length 4 gives 6 / 3 * 4 = 8,
        // and length 0 gives 0.
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4);
        const Decoded decoded = decode(text, safeBase64Decode);
        if (length == 0) {
            EXPECT_EQ(decoded.length, 0);
            EXPECT_TRUE(decoded.outIsNull);
        } else {
            ASSERT_EQ(decoded.length, static_cast<int>(length));
            EXPECT_EQ(decoded.bytes, bytes);
        }
        EXPECT_EQ(safeBase64DecodeString(safeBase64EncodeString(bytes)), bytes);
    }
}

TEST(Base64Test, LineBreaksAndSpacesInTheTextAreSkipped)
{
    EXPECT_EQ(decode("Zm9v\nYmFy\n", safeBase64Decode).bytes, "foobar");
    EXPECT_EQ(decode("  Zm9v\r\nYg==\r\n", safeBase64Decode).bytes, "foob");
    // The space splits a group: five characters but four symbols, so the length rule has to count
    // symbols.
    EXPECT_EQ(safeBase64DecodeString("Zm 9v"), "foo");
}

TEST(Base64Test, BadInputFailsWithoutReadingPastTheEnd)
{
    const std::string bad[] = {
        "Z",            // wrong length
        "Zg",           // missing padding
        "Zg=",          // short padding
        "Zm9vY",        // one symbol too many
        "Zm9v!mFy",     // character outside the alphabet
        "Zm9v-_==",     // the URL-safe alphabet is not ours
        "Zg==Zg==",     // padding in the middle
        "Z=g=",         // padding inside a group
        "=Zg=",         // padding first
        "Zg===",        // three pads
        "====",         // padding only
        "Z===",         // one symbol and three pads
        std::string("Zm\0v", 4),   // a NUL inside
        "\xff\xfe\xfd\xfc",        // bytes above ASCII
        "Zm9v\x80",     // high byte at the end
        "Zm9vYmFy=",    // a pad after a full group
    };
    for (const std::string& text : bad) {
        // PrintToString escapes the NUL and the high bytes, which would garble a plain trace
        // message.
        SCOPED_TRACE(::testing::PrintToString(text));
        for (auto fn : {base64Decode, safeBase64Decode}) {
            const Decoded decoded = decode(text, fn);
            EXPECT_LE(decoded.length, 0);
            EXPECT_TRUE(decoded.outIsNull);
        }
        EXPECT_EQ(safeBase64DecodeString(text), "");
    }
}

TEST(Base64Test, EmptyAndNullInputsAreHandled)
{
    unsigned char* decoded = reinterpret_cast<unsigned char*>(0x1);
    EXPECT_LE(safeBase64Decode(nullptr, 0, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);
    // A null pointer with a claimed length of 8 has to be refused before any byte is read.
    EXPECT_LE(safeBase64Decode(nullptr, 8, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);
    // Only whitespace leaves no symbols, which counts as nothing decoded.
    EXPECT_LE(safeBase64Decode(reinterpret_cast<const unsigned char*>("  \n"), 3, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_LE(safeBase64Decode(reinterpret_cast<const unsigned char*>("Zg=="), 4, nullptr), 0);

    char* encoded = nullptr;
    // Encoding nothing succeeds, unlike decoding nothing: the caller gets an allocated empty
    // string and has to free it.
    EXPECT_EQ(safeBase64Encode(nullptr, 0, &encoded), 0);
    ASSERT_NE(encoded, nullptr);
    EXPECT_STREQ(encoded, "");
    std::free(encoded);
    // encoded still holds the address freed just above, so null afterwards shows that the failing
    // call resets it.
    EXPECT_EQ(safeBase64Encode(nullptr, 5, &encoded), -1);
    EXPECT_EQ(encoded, nullptr);

    EXPECT_EQ(safeBase64EncodeString(""), "");
    EXPECT_EQ(safeBase64DecodeString(""), "");
}

TEST(Base64Test, DecodedBytesKeepTheirNuls)
{
    // With a NUL in the middle and one at the end, a result measured by strlen would shrink to
    // "a".
    const std::string bytes("a\0b\0", 4);
    const std::string text = safeBase64EncodeString(bytes);
    EXPECT_EQ(safeBase64DecodeString(text), bytes);
}

TEST(Base64Test, RandomGarbageNeverCrashesTheDecoder)
{
    // Mostly alphabet characters, so that many inputs get deep into the
    // decoder before failing; run under ASan this catches over-reads.
    const std::string pool = "ABCXYZabcxyz0189+/=== \n!\x80";
    std::mt19937 random(7);
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 24, ' ');
        for (auto& c : text) {
            c = pool[random() % pool.size()];
        }
        const Decoded decoded = decode(text, safeBase64Decode);
        if (decoded.length > 0) {
            // Whatever decodes encodes back to the same symbols.
            std::string symbols;
            // Drops the two whitespace characters of the pool, which the decoder skips, so that
            // only symbols and pads are counted.
            for (char c : text) {
                if (c != ' ' && c != '\n') {
                    symbols += c;
                }
            }
            EXPECT_EQ(symbols.size() % 4, 0u);
            // Three bytes for each group of four, less one for each pad at the end: "Zm9vYg=="
            // gives 8 / 4 * 3 - 1 - 1 = 4.
            EXPECT_EQ(static_cast<size_t>(decoded.length), symbols.size() / 4 * 3 -
                      (symbols.size() >= 1 && symbols.back() == '=') -
                      (symbols.size() >= 2 && symbols[symbols.size() - 2] == '='));
        } else {
            EXPECT_TRUE(decoded.outIsNull);
        }
    }
}
