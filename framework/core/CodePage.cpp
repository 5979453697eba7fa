/*
 * Converts text between UTF-8, wide characters and legacy code pages, with iconv doing the
 * decoding and the code here doing the UTF-8 encoding. Text of unknown encoding enters at
 * ansiToUtf8, which tests it with isValidUtf8 and, when that fails, picks a code page from the
 * running language and goes on through codePageToUtf8. Wide text is the middle step there:
 * decodeToWide fills it and wideToUtf8 writes it out. Undecodable bytes are replaced rather than
 * refused, so a false from decodeToWide means only that iconv could not open the converter.
 */
#include "CodePage.h"

#include "DebugLog.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

namespace NSUI {

namespace {

constexpr wchar_t replacementCharacter = 0xFFFD;

// Decodes the bytes from the code page into wide characters through iconv,
// putting U+FFFD for each byte that starts no valid sequence. False when iconv
// does not know the code page.
bool decodeToWide(const char* codePage, const char* bytes, size_t length, std::wstring& out)
{
    iconv_t converter = iconv_open("WCHAR_T", codePage);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        debugLog("decodeToWide: iconv_open from %s failed: %s", codePage, std::strerror(errno));
        return false;
    }
    out.clear();
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    wchar_t chunk[256];
    while (inLeft > 0) {
        // Each round starts with an empty chunk, while iconv itself moves in and inLeft past what
        // it consumed, so a long text comes out in pieces of at most 256 characters.
        char* outPointer = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        const size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
        // Appended before the result is checked: iconv may have converted good characters ahead of
        // the byte it stopped at.
        out.append(chunk, (sizeof(chunk) - outLeft) / sizeof(wchar_t));
        if (result == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut off at the end): mark and step over one byte.
            out.push_back(replacementCharacter);
            ++in;
            --inLeft;
            // Puts the converter back into its initial state, so that nothing left from the broken
            // sequence affects the next byte. Read as UTF-8, the bytes 61 FF 62 come out as "a",
            // U+FFFD, "b".
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return true;
}

void appendUtf8(std::string& out, uint32_t value)
{
    // The replacement then runs through the three-byte branch below and comes out as EF BF BD.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        value = replacementCharacter;
    }
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        // The lead byte carries the top 4 bits and the two that follow carry 6 each: U+20AC
        // becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

std::string wideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // Each wchar_t is taken as a whole code point, so a surrogate pair is not joined: its halves
    // become two U+FFFD.
    for (const wchar_t c : text) {
        appendUtf8(out, static_cast<uint32_t>(c));
    }
    return out;
}

// LC_ALL, else LC_MESSAGES, else LANG, as the engine reads the language.
std::string localeFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::string();
}

bool isGreekLocale(const std::string& locale)
{
    // The separator test keeps longer language codes out: "el" and "el_GR.UTF-8" match, "ell" does
    // not.
    return locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'e'
        && std::tolower(static_cast<unsigned char>(locale[1])) == 'l'
        && (locale.size() == 2 || std::strchr("_.@-", locale[2]) != nullptr);
}

// The legacy code page of the application's language; before an application
// object exists (tools, tests), of the one the locale variables name.
const char* runningLegacyCodePage()
{
    // Read even when an application object exists, because the Greek test below needs the locale
    // itself.
    const std::string locale = localeFromEnvironment();
    cocos2d::LanguageType language = cocos2d::LanguageType::ENGLISH;
    if (cocos2d::Application* application = cocos2d::Application::getInstance()) {
        language = application->getCurrentLanguage();
    } else if (!locale.empty()) {
        language = cocos2d::Application::languageForLocale(locale);
    }
    // The engine has no Greek: a Greek desktop runs the English texts, yet
    // its files were written in the Greek code page.
    if (language == cocos2d::LanguageType::ENGLISH && isGreekLocale(locale)) {
        return "CP1253";
    }
    return getLegacyCodePage(language);
}

} // namespace

wchar_t* utf8ToWide(const char* text)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    // The trailing () zeroes the buffer, so the early returns hand out a terminated empty text and
    // the copy below needs no terminator of its own.
    auto* buffer = new wchar_t[length + 1]();
    if (length == 0) {
        return buffer;
    }
    std::wstring wide;
    if (!decodeToWide("UTF-8", text, length, wide)) {
        return buffer;
    }
    // Never more characters than bytes: each UTF-8 sequence and each
    // replaced byte is at least one byte.
    std::wmemcpy(buffer, wide.data(), wide.size());
    return buffer;
}

std::string wideToUtf8(const wchar_t* text)
{
    if (text == nullptr) {
        return std::string();
    }
    // The explicit std::wstring selects the helper above; passing the pointer on would call this
    // same overload without end.
    return wideToUtf8(std::wstring(text));
}

const char* getLegacyCodePage(cocos2d::LanguageType language)
{
    switch (language) {
    case cocos2d::LanguageType::CHINESE:
        return "GB18030";
    case cocos2d::LanguageType::JAPANESE:
        return "SHIFT_JIS";
    case cocos2d::LanguageType::KOREAN:
        return "CP949";
    case cocos2d::LanguageType::RUSSIAN:
    case cocos2d::LanguageType::BULGARIAN:
        return "CP1251";
    case cocos2d::LanguageType::TURKISH:
        return "CP1254";
    default:
        return "CP1252";
    }
}

std::string codePageToUtf8(const std::string& text, const char* codePage)
{
    std::wstring wide;
    if (codePage == nullptr || !decodeToWide(codePage, text.data(), text.size(), wide)) {
        return text;
    }
    return wideToUtf8(wide);
}

std::string ansiToUtf8(const std::string& text)
{
    // The UTF-8 test comes first and wins: legacy text whose bytes happen to form valid UTF-8
    // passes unchanged. "Müller" in CP1252 holds the byte FC, which is no UTF-8 lead byte, so it
    // is converted.
    if (isValidUtf8(text)) {
        return text;
    }
    return codePageToUtf8(text, runningLegacyCodePage());
}

bool isValidUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        size_t extra = 0;
        uint32_t value = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes from i on, so one cut off by the end is refused
        // before the loop below could read past it.
        if (length - i <= extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80. ED A0 80 decodes
        // to 0xD800 and is refused as a surrogate.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace NSUI
