#include "2d/FontFreeType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using cocos2d::FontFreeType;

// Its own program, so the read ahead is the first thing that touches
// fontconfig, as at launch.
TEST(FontFreeTypeTest, LookupsAfterTheReadAheadFindTheSameFilesAsWithoutIt)
{
    FontFreeType::startFontLookupInBackground();
    // A second call while the first read runs starts nothing.
    FontFreeType::startFontLookupInBackground();

    const std::string defaultFile = FontFreeType::getDefaultFontFile();
    const std::string cjkFile = FontFreeType::getCjkFontFile();
    ASSERT_FALSE(defaultFile.empty()) << "fontconfig has no default font";
    ASSERT_FALSE(cjkFile.empty()) << "fontconfig has no CJK font";
    EXPECT_TRUE(std::filesystem::is_regular_file(defaultFile)) << defaultFile;
    EXPECT_TRUE(std::filesystem::is_regular_file(cjkFile)) << cjkFile;
    FontFreeType* face = FontFreeType::getOrCreate("", 20);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getFontFile(), defaultFile);

    // Forgotten lookups are made again, now on fontconfig as it stands.
    FontFreeType::releaseAll();
    FontFreeType::startFontLookupInBackground();
    EXPECT_EQ(FontFreeType::getDefaultFontFile(), defaultFile);
    EXPECT_EQ(FontFreeType::getCjkFontFile(), cjkFile);
}
