// dcmTextCodec: turns the bytes of a DICOM text value into UTF-8 according
// to the Specific Character Set that governs it. DCMTK converts through iconv
// and gives up at the first illegal sequence; badly encoded values then fall
// back to a conversion that drops the illegal bytes, and at last to the raw
// bytes (kept when they are valid UTF-8, else read as Latin-1). Values without
// a character set go through the application's code-page hook when there is
// one. Threads: any; no shared state.
#pragma once

#include "dcmLanguage.h"

#include <string>

namespace dcmSDK {

class dcmTextCodec
{
public:
    // characterSet: the value of (0008,0005) as stored ("" when absent), with
    // several terms separated by "\". isPersonName: "^" and "=" also reset
    // ISO 2022 code extensions.
    static std::string toUtf8(const std::string& raw, const std::string& characterSet, bool isPersonName,
                              LanguageType language);
};

} // namespace dcmSDK
