// toDicomLanguage: the engine's language as the DICOM library's readers take
// it. The two enums list the languages in the same order; the asserts below
// keep them so, value by value, should either list change.
// A pure function: any thread.
#pragma once

#include "dcmLanguage.h"

#include "platform/ApplicationProtocol.h"

namespace detail_dicomLanguage {

constexpr bool same(cocos2d::LanguageType engine, dcmSDK::LanguageType dicom)
{
    return static_cast<int>(engine) == static_cast<int>(dicom);
}

static_assert(same(cocos2d::LanguageType::ENGLISH, dcmSDK::LanguageType::ENGLISH));
static_assert(same(cocos2d::LanguageType::CHINESE, dcmSDK::LanguageType::CHINESE));
static_assert(same(cocos2d::LanguageType::FRENCH, dcmSDK::LanguageType::FRENCH));
static_assert(same(cocos2d::LanguageType::ITALIAN, dcmSDK::LanguageType::ITALIAN));
static_assert(same(cocos2d::LanguageType::GERMAN, dcmSDK::LanguageType::GERMAN));
static_assert(same(cocos2d::LanguageType::SPANISH, dcmSDK::LanguageType::SPANISH));
static_assert(same(cocos2d::LanguageType::DUTCH, dcmSDK::LanguageType::DUTCH));
static_assert(same(cocos2d::LanguageType::RUSSIAN, dcmSDK::LanguageType::RUSSIAN));
static_assert(same(cocos2d::LanguageType::KOREAN, dcmSDK::LanguageType::KOREAN));
static_assert(same(cocos2d::LanguageType::JAPANESE, dcmSDK::LanguageType::JAPANESE));
static_assert(same(cocos2d::LanguageType::HUNGARIAN, dcmSDK::LanguageType::HUNGARIAN));
static_assert(same(cocos2d::LanguageType::PORTUGUESE, dcmSDK::LanguageType::PORTUGUESE));
static_assert(same(cocos2d::LanguageType::ARABIC, dcmSDK::LanguageType::ARABIC));
static_assert(same(cocos2d::LanguageType::NORWEGIAN, dcmSDK::LanguageType::NORWEGIAN));
static_assert(same(cocos2d::LanguageType::POLISH, dcmSDK::LanguageType::POLISH));
static_assert(same(cocos2d::LanguageType::TURKISH, dcmSDK::LanguageType::TURKISH));
static_assert(same(cocos2d::LanguageType::UKRAINIAN, dcmSDK::LanguageType::UKRAINIAN));
static_assert(same(cocos2d::LanguageType::ROMANIAN, dcmSDK::LanguageType::ROMANIAN));
static_assert(same(cocos2d::LanguageType::BULGARIAN, dcmSDK::LanguageType::BULGARIAN));

} // namespace detail_dicomLanguage

inline dcmSDK::LanguageType toDicomLanguage(cocos2d::LanguageType language)
{
    return static_cast<dcmSDK::LanguageType>(static_cast<int>(language));
}
