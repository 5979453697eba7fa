/*
 * Checks text conversion between UTF-8, wide strings and legacy code pages. For the round trips,
 * encodeInCodePage builds legacy bytes through iconv, LocaleScope then switches LC_ALL, and
 * ansiToUtf8 has to bring back the UTF-8 text. The other tests feed fixed byte strings, valid and
 * broken, and compare the exact output, so the number and position of replacement characters count
 * too. LC_ALL belongs to the whole process, so LocaleScope puts the earlier state back when its
 * scope ends.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <string>

using namespace NSUI;

namespace {

// The name as another platform's program wrote it: UTF-8 text encoded into
// the code page, through iconv directly rather than the code under test.
std::string encodeInCodePage(const std::string& utf8, const char* codePage)
{
    iconv_t converter = iconv_open(codePage, "UTF-8");
    // iconv_open signals failure with the value -1 cast to its handle type, not with null, so a
    // null check would miss it.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot encode " << codePage << ": " << std::strerror(errno);
        return std::string();
    }
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPointer = &out[0];
    size_t outLeft = out.size();
    if (iconv(converter, &in, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
        ADD_FAILURE() << "iconv could not encode the text in " << codePage;
    }
    // Reached after a failed conversion as well, so the converter is released; the caller then
    // gets the bytes written up to the failure.
    iconv_close(converter);
    // iconv lowers outLeft by what it wrote. Six UTF-8 bytes get a buffer of 28; two Shift_JIS
    // characters use 4 and leave 24, so the text is cut to 4.
    out.resize(out.size() - outLeft);
    return out;
}

// Sets LC_ALL for the test's duration: the running language decides the code page.
class LocaleScope
{
public:
    explicit LocaleScope(const char* locale)
    {
        // The value is copied into _previous before setenv runs, because changing the variable can
        // invalidate the pointer from getenv. Unset and empty are kept apart by _hadPrevious.
        const char* previous = std::getenv("LC_ALL");
        _hadPrevious = previous != nullptr;
        _previous = _hadPrevious ? previous : "";
        ::setenv("LC_ALL", locale, 1);
    }
    ~LocaleScope()
    {
        if (_hadPrevious) {
            ::setenv("LC_ALL", _previous.c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }

private:
    bool _hadPrevious = false;
    std::string _previous;
};

} // namespace

TEST(CodePageTest, WideRoundTripKeepsEveryPlane)
{
    const std::string text = "Ab \xc3\xa9 \xe7\x8e\x8b \xf0\x9f\x98\x80"; // A b é 王 😀
    std::unique_ptr<wchar_t[]> wide(utf8ToWide(text.c_str()));
    ASSERT_NE(wide, nullptr);
    // The last character is one element here, which needs a wchar_t of 32 bits.
    EXPECT_EQ(std::wstring(wide.get()), (std::wstring{L'A', L'b', L' ', 0xE9, L' ', 0x738B, L' ', 0x1F600}));
    EXPECT_EQ(wideToUtf8(wide.get()), text);
}

TEST(CodePageTest, WideConversionReplacesBrokenInput)
{
    // The literal is split after \xff because the b would otherwise be read as another hex digit.
    // The cut-off pair e4 b8 gives two replacement characters, one per byte.
    std::unique_ptr<wchar_t[]> wide(utf8ToWide("a\xff" "b\xe4\xb8"));
    EXPECT_EQ(std::wstring(wide.get()), (std::wstring{L'a', 0xFFFD, L'b', 0xFFFD, 0xFFFD}));
    std::unique_ptr<wchar_t[]> empty(utf8ToWide(nullptr));
    EXPECT_EQ(std::wstring(empty.get()), L"");
    // A lone surrogate and the first value above U+10FFFF; both come out as ef bf bd, the UTF-8
    // form of U+FFFD.
    const wchar_t outOfRange[] = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(wideToUtf8(outOfRange), "x\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(wideToUtf8(nullptr), "");
}

TEST(CodePageTest, LegacyCodePageOfEachLanguage)
{
    using cocos2d::LanguageType;
    EXPECT_STREQ(getLegacyCodePage(LanguageType::CHINESE), "GB18030");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::JAPANESE), "SHIFT_JIS");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::KOREAN), "CP949");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::RUSSIAN), "CP1251");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::BULGARIAN), "CP1251");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::TURKISH), "CP1254");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::ENGLISH), "CP1252");
    EXPECT_STREQ(getLegacyCodePage(LanguageType::GERMAN), "CP1252");
}

TEST(CodePageTest, LegacyNamesRoundTripInTheRunningLanguage)
{
    struct Case
    {
        const char* locale;
        const char* writtenIn;
        std::string name;
    };
    // The page a name was written in may differ from the one it is read with: the GBK name has to
    // survive GB18030, and the ISO-8859-1 bytes fc and eb mean ü and ë in CP1252 too.
    const Case cases[] = {
        {"zh_CN.UTF-8", "GBK", "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e^\xe5\xbc\xa0"}, // 王小明^张
        {"en_US.UTF-8", "ISO-8859-1", "M\xc3\xbcller^Zo\xc3\xab"},                     // Müller^Zoë
        {"de_DE.UTF-8", "CP1252", "Stra\xc3\x9f" "e \xe2\x82\xac"},                    // Straße €
        {"ru_RU.UTF-8", "CP1251", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2"},  // Иванов
        {"ja_JP.UTF-8", "SHIFT_JIS", "\xe5\xb1\xb1\xe7\x94\xb0"},                     // 山田
        {"ko_KR.UTF-8", "CP949", "\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98"},             // 김철수
        {"tr_TR.UTF-8", "CP1254", "\xc4\x9e\xc3\xbcl\xc5\x9f" "en"},                     // Ğülşen
        {"el_GR.UTF-8", "CP1253",
         "\xce\xa0\xce\xb1\xcf\x80\xce\xb1\xce\xb4\xcf\x8c\xcf\x80\xce\xbf\xcf\x85\xce\xbb\xce\xbf\xcf\x82"}, // Παπαδόπουλος
    };
    for (const Case& c : cases) {
        const std::string legacy = encodeInCodePage(c.name, c.writtenIn);
        // Without this check ansiToUtf8 could pass by returning its input untouched.
        ASSERT_NE(legacy, c.name) << "the fixture must not already be UTF-8 for " << c.locale;
        LocaleScope locale(c.locale);
        EXPECT_EQ(ansiToUtf8(legacy), c.name) << "a name written in " << c.writtenIn << " under " << c.locale;
    }
}

TEST(CodePageTest, Utf8PassesThroughUnchanged)
{
    LocaleScope locale("zh_CN.UTF-8");
    // The bytes c3 bc also form a valid GB18030 character, so under this locale the text survives
    // only if it is recognised as UTF-8 before the code page is applied.
    const std::string utf8 = "M\xc3\xbcller \xe7\x8e\x8b";
    EXPECT_EQ(ansiToUtf8(utf8), utf8);
    EXPECT_EQ(ansiToUtf8("plain ASCII^Name"), "plain ASCII^Name");
    EXPECT_EQ(ansiToUtf8(""), "");
}

TEST(CodePageTest, UndecodableBytesBecomeReplacementCharacters)
{
    // 0x81 is unassigned in CP1252.
    EXPECT_EQ(codePageToUtf8("a\x81z", "CP1252"), "a\xef\xbf\xbdz");
    // A GBK lead byte at the very end has no trail byte.
    EXPECT_EQ(codePageToUtf8("x\xcd", "GB18030"), "x\xef\xbf\xbd");
    // An unknown code page hands the bytes back as they came instead of dropping the text.
    EXPECT_EQ(codePageToUtf8("kept", "NO-SUCH-CODE-PAGE"), "kept");
}

TEST(CodePageTest, RecognisesWellFormedUtf8)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Worked values: c0 af carries 0x2F, which fits in one byte; ed a0 80 decodes to U+D800; f4 90
    // 80 80 decodes to U+110000, one past the limit.
    const Case cases[] = {
        {"", true},
        {"ascii", true},
        {"\xc3\xa9\xe7\x8e\x8b\xf0\x9f\x98\x80", true},
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe4\xb8", false},          // cut short
        {"\x80", false},              // a lone continuation byte
        {"M\xfcller", false},         // Latin-1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
    }
}
