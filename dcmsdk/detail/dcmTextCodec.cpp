#include "dcmTextCodec.h"

#include "dcmCallbacks.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcspchrs.h"
#include "dcmtk/ofstd/ofchrenc.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace dcmSDK {

namespace {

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

// One iconv conversion of a short run; false when iconv refuses it.
bool iconvRun(const char* encoding, const std::string& bytes, std::string& utf8)
{
    iconv_t handle = iconv_open("UTF-8", encoding);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return false;
    std::vector<char> output(bytes.size() * 4 + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(handle, &in, &inLeft, &out, &outLeft);
    iconv_close(handle);
    if (result == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    utf8.append(output.data(), output.size() - outLeft);
    return true;
}

// ISO 2022 code extensions as DICOM uses them for Japanese and Korean
// (the iconv build of DCMTK refuses them): escape sequences switch the G0 and
// G1 sets; delimiters return to the initial sets.
bool decodeIso2022(const std::string& raw, const std::string& characterSet, const char* delimiters, std::string& utf8)
{
    enum class G0 { ascii, jis0208, jis0212 };
    enum class G1 { none, katakana, ksx1001, latin1 };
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
            const std::string escape = raw.substr(i + 1, 3);
            const auto starts = [&](const char* prefix) { return escape.compare(0, std::strlen(prefix), prefix) == 0; };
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
                return false;
            }
            continue;
        }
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
            std::string euc;
            if (g0 == G0::jis0212)
                euc += static_cast<char>(0x8F);
            euc += static_cast<char>(c | 0x80);
            euc += static_cast<char>(static_cast<unsigned char>(raw[i + 1]) | 0x80);
            if (!iconvRun("EUC-JP", euc, out))
                return false;
            i += 2;
            continue;
        }
        if (g1 == G1::katakana && c >= 0xA1 && c <= 0xDF) {
            const unsigned int codePoint = 0xFF61 + (c - 0xA1);
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
            ++i;
        } else if (g1 == G1::ksx1001 && i + 1 < size) {
            if (!iconvRun("EUC-KR", raw.substr(i, 2), out))
                return false;
            i += 2;
        } else if (g1 == G1::latin1) {
            out += dcmUtf8::fromLatin1(std::string(1, static_cast<char>(c)));
            ++i;
        } else {
            return false;
        }
    }
    utf8 = out;
    return true;
}

std::string rawFallback(const std::string& raw)
{
    return dcmUtf8::isValid(raw) ? raw : dcmUtf8::fromLatin1(raw);
}

} // namespace

std::string dcmTextCodec::toUtf8(const std::string& raw, const std::string& characterSet, bool isPersonName,
                                 LanguageType language)
{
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
    const std::string firstError = status.text();
    if (convert(raw, charset, delimiters, OFCharacterEncoding::DiscardIllegalSequences, utf8, status)) {
        dcmCallbacks::log("convert text from \"%s\": %s; illegal bytes dropped", charset.c_str(), firstError.c_str());
        return utf8;
    }
    dcmCallbacks::log("convert text from \"%s\": %s; raw bytes kept", charset.c_str(), firstError.c_str());
    return rawFallback(raw);
}

} // namespace dcmSDK
