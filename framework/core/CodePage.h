// Conversions between UTF-8, wide text (32-bit wchar_t here) and the legacy
// code pages that DICOM files without a character set were written in.
// Free functions without shared state: any thread may call them.
#pragma once

#include "platform/Application.h"

#include <string>

namespace NSUI {

// A new zero-terminated wide text converted from UTF-8, one character longer
// than the input's byte length; the caller frees it with delete[]. Bytes that
// are not UTF-8 become U+FFFD. A null text gives an empty wide text.
wchar_t* utf8ToWide(const char* text);

// The zero-terminated wide text as UTF-8; values that are no Unicode scalar
// value become U+FFFD. A null text gives "".
std::string wideToUtf8(const wchar_t* text);

// The legacy code page (an iconv name) that text of the language was written
// in on the platform the files come from: GB18030, SHIFT_JIS, CP949, CP1251
// (Russian, Bulgarian), CP1254 (Turkish), CP1252 for every other language.
// (The engine knows no Greek; ansiToUtf8 reads CP1253 under a Greek locale.)
const char* getLegacyCodePage(cocos2d::LanguageType language);

// The text read in the code page, as UTF-8; bytes the code page cannot decode
// become U+FFFD. An unknown code page name gives the text unchanged.
std::string codePageToUtf8(const std::string& text, const char* codePage);

// Text that is valid UTF-8 (plain ASCII included) unchanged; any other text
// read in the legacy code page of the running language (CP1253 under a Greek
// locale) and given as UTF-8.
std::string ansiToUtf8(const std::string& text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool isValidUtf8(const std::string& text);

} // namespace NSUI
