// LanguageType: the user's language as the library's readers take it. The
// values follow the engine's language list in order; the application converts
// the engine's value in one checked function (toDicomLanguage).
#pragma once

namespace dcmSDK {

enum class LanguageType : int
{
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
    ROMANIAN = 17,
    BULGARIAN = 18,
};

} // namespace dcmSDK
