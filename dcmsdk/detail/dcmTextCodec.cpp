/*
 * Turns text bytes into UTF-8 by trying converters in turn and returning the first success. Plain
 * ASCII leaves at once, and values without a character set take a path of their own. ISO 2022
 * values go first to the decoder written here; what it refuses, like the other sets, goes through
 * DCMTK strictly, then with illegal bytes discarded, then through iconv byte by byte. The last
 * resort cannot fail, so a caller gets some text for each value.
 */
#include "dcmTextCodec.h"

#include "dcmCallbacks.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcspchrs.h"
#include "dcmtk/ofstd/ofchrenc.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace dcmSDK {

namespace {

// Makes a converter per call, so nothing is shared between threads. On failure utf8 is left as it
// was and status holds the reason for the caller's log.
bool convert(const std::string& raw, const std::string& characterSet, const char* delimiters, unsigned flags,
             std::string& utf8, OFCondition& status)
{
    DcmSpecificCharacterSet converter;
    status = converter.selectCharacterSet(characterSet.c_str());
    if (status.good() && flags != 0)
        status = converter.setConversionFlags(flags);
    OFString converted;
    if (status.good())
        status = converter.convertString(raw.data(), raw.size(), converted, delimiters);
    if (status.bad())
        return false;
    utf8.assign(converted.c_str(), converted.length());
    return true;
}

// Appends bytes converted from encoding to UTF-8. Strict: false when iconv
// refuses any byte. Skipping: each byte iconv refuses is left out.
bool iconvToUtf8(const char* encoding, const std::string& bytes, bool skipIllegal, std::string& utf8)
{
    iconv_t handle = iconv_open("UTF-8", encoding);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return false;
    // No input byte becomes more than 4 output bytes.
    std::vector<char> output(bytes.size() * 4 + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = output.data();
    size_t outLeft = output.size();
    bool complete = true;
    while (inLeft > 0) {
        // Success means that the whole input was consumed. On a refusal iconv leaves in at the
        // offending byte, which the skipping mode then steps over: 41 C3 42 read as UTF-8 stops at
        // C3 and ends as "AB".
        if (iconv(handle, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        // E2BIG means a full output buffer, which skipping input would not cure.
        if (!skipIllegal || errno == E2BIG) {
            complete = false;
            break;
        }
        ++in;
        --inLeft;
        // Puts the converter back into its initial state before it resumes in the middle of the
        // text.
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(handle);
    // Nothing is appended on failure, so decodeIso2022() can pass its growing output directly.
    if (complete)
        utf8.append(output.data(), output.size() - outLeft);
    return complete;
}

// ISO 2022 code extensions as DICOM uses them for Japanese and Korean
// (the iconv build of DCMTK refuses them): escape sequences switch the G0 and
// G1 sets; delimiters return to the initial sets.
bool decodeIso2022(const std::string& raw, const std::string& characterSet, const char* delimiters, std::string& utf8)
{
    enum class G0 { ascii, jis0208, jis0212 };
    enum class G1 { none, katakana, ksx1001, latin1 };
    // Only the first term sets the G1 set in force at the start and after a delimiter. For "\ISO
    // 2022 IR 149" that term is empty, so bytes from 0x80 up are refused until an escape sequence
    // selects a set.
    const std::string firstTerm = characterSet.substr(0, characterSet.find('\\'));
    const G1 initialG1 = firstTerm.find("IR 13") != std::string::npos    ? G1::katakana
                         : firstTerm.find("IR 100") != std::string::npos ? G1::latin1
                                                                          : G1::none;
    G0 g0 = G0::ascii;
    G1 g1 = initialG1;
    std::string out;
    const size_t size = raw.size();
    for (size_t i = 0; i < size;) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1B) {
            // May be shorter than 3 characters, even empty, at the end of the value; no prefix
            // then matches by accident and a cut-off escape is refused.
            const std::string escape = raw.substr(i + 1, 3);
            const auto starts = [&](const char* prefix) { return escape.compare(0, std::strlen(prefix), prefix) == 0; };
            // "(J" is handled as ASCII, so its bytes 5C and 7E come out as backslash and tilde.
            if (starts("(B") || starts("(J")) {
                g0 = G0::ascii;
                i += 3;
            } else if (starts("$B") || starts("$@")) {
                g0 = G0::jis0208;
                i += 3;
            } else if (starts("$(D")) {
                g0 = G0::jis0212;
                i += 4;
            } else if (starts(")I")) {
                g1 = G1::katakana;
                i += 3;
            } else if (starts("$)C")) {
                g1 = G1::ksx1001;
                i += 4;
            } else if (starts("-A")) {
                g1 = G1::latin1;
                i += 3;
            } else {
                // Gives up the whole value, leaving it to the DCMTK conversion in toUtf8().
                return false;
            }
            continue;
        }
        // Delimiters are looked for only while G0 is ASCII: in a two-byte set 5C or 5E can be half
        // of a character.
        if (c < 0x80 && g0 == G0::ascii) {
            if (std::strchr(delimiters, c) != nullptr || c == '\r' || c == '\n' || c == '\t' || c == '\f')
                g1 = initialG1;
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (i + 1 >= size)
                return false;
            // EUC-JP holds the same two-byte codes with the top bits set, and marks JIS X 0212
            // with a leading 8F. After "$B" the bytes 30 21 become B0 A1, which iconv turns into
            // U+4E9C.
            std::string euc;
            if (g0 == G0::jis0212)
                euc += static_cast<char>(0x8F);
            euc += static_cast<char>(c | 0x80);
            euc += static_cast<char>(static_cast<unsigned char>(raw[i + 1]) | 0x80);
            if (!iconvToUtf8("EUC-JP", euc, false, out))
                return false;
            i += 2;
            continue;
        }
        if (g1 == G1::katakana && c >= 0xA1 && c <= 0xDF) {
            // Half-width katakana lie in the same order in Unicode, so an offset is enough: B1
            // becomes U+FF71, written as EF BD B1.
            const unsigned int codePoint = 0xFF61 + (c - 0xA1);
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
            ++i;
        } else if (g1 == G1::ksx1001 && i + 1 < size) {
            // The pair already has its top bits set, as EUC-KR wants it.
            if (!iconvToUtf8("EUC-KR", raw.substr(i, 2), false, out))
                return false;
            i += 2;
        } else if (g1 == G1::latin1) {
            out += dcmUtf8::fromLatin1(std::string(1, static_cast<char>(c)));
            ++i;
        } else {
            // Reached by a high byte with no G1 set to read it, one outside the katakana range, or
            // half of a Korean pair at the end.
            return false;
        }
    }
    utf8 = out;
    return true;
}

// Debian's DCMTK refuses a whole value at its first illegal or cut-off
// multi-byte sequence, even when told to drop such bytes; names cut inside
// their last character are common. For the multi-byte sets without code
// extensions, convert what iconv accepts and skip each byte it refuses. A
// value declared UTF-8 without a single valid multi-byte character was
// written in a single-byte set: it is left to the Latin-1 fallback.
bool convertSkippingIllegalBytes(const std::string& raw, const std::string& charset, std::string& utf8)
{
    const char* encoding = charset == "ISO_IR 192" ? "UTF-8"
                           : charset == "GB18030"  ? "GB18030"
                           : charset == "GBK"      ? "GBK"
                                                   : nullptr;
    utf8.clear();
    if (encoding == nullptr || !iconvToUtf8(encoding, raw, true, utf8))
        return false;
    // "M\xFCller" declared UTF-8 loses its FC and leaves the ASCII "Mller", which is refused here;
    // rawFallback() then reads the raw bytes as "Müller".
    return std::strcmp(encoding, "UTF-8") != 0 || !dcmUtf8::isPlainAscii(utf8);
}

std::string rawFallback(const std::string& raw)
{
    return dcmUtf8::isValid(raw) ? raw : dcmUtf8::fromLatin1(raw);
}

} // namespace

std::string dcmTextCodec::toUtf8(const std::string& raw, const std::string& characterSet, bool isPersonName,
                                 LanguageType language)
{
    // Escape bytes do not count as plain ASCII, so ISO 2022 text made of 7-bit bytes still gets
    // decoded.
    if (dcmUtf8::isPlainAscii(raw))
        return raw;
    const char* delimiters = isPersonName ? "\\^=" : "\\";
    const std::string charset = dcmUtf8::trim(characterSet);
    std::string utf8;
    OFCondition status;
    if (charset.empty()) {
        // Files without a character set carry the writer's local code page.
        if (dcmCallbacks::codePageToUtf8(raw, utf8))
            return utf8;
        // Other encodings rarely form valid UTF-8 by chance, so this test precedes the guess by
        // language. Latin-1 accepts any byte and must come last.
        if (dcmUtf8::isValid(raw))
            return raw;
        if (language == LanguageType::CHINESE && convert(raw, "GB18030", delimiters, 0, utf8, status))
            return utf8;
        return dcmUtf8::fromLatin1(raw);
    }
    if (charset == "ISO_IR 192" && dcmUtf8::isValid(raw))
        return raw;
    if (charset.find("ISO 2022") != std::string::npos && decodeIso2022(raw, charset, delimiters, utf8))
        return utf8;
    if (convert(raw, charset, delimiters, 0, utf8, status))
        return utf8;
    // Copied now because the next convert() overwrites status, while the log should give the
    // strict attempt's reason.
    const std::string firstError = status.text();
    if (convert(raw, charset, delimiters, OFCharacterEncoding::DiscardIllegalSequences, utf8, status)) {
        dcmCallbacks::log("convert text from \"%s\": %s; illegal bytes dropped", charset.c_str(), firstError.c_str());
        return utf8;
    }
    if (convertSkippingIllegalBytes(raw, charset, utf8)) {
        dcmCallbacks::log("convert text from \"%s\": %s; illegal bytes skipped", charset.c_str(), firstError.c_str());
        return utf8;
    }
    dcmCallbacks::log("convert text from \"%s\": %s; raw bytes kept", charset.c_str(), firstError.c_str());
    return rawFallback(raw);
}

} // namespace dcmSDK
