/*
 * Checks how a UTF-8 text is cut to a byte limit without splitting a character, first as a bare
 * prefix and then with an ellipsis added. Both tests walk a table of cases and print the row's
 * description when it fails.
 */
#include "Utf8Prefix.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* what;
    std::string text;
    size_t limit;
    std::string shown;
};

TEST(Utf8PrefixTest, CutsAtTheLastWholeCharacterWithinTheLimit)
{
    // Limits count bytes: in the first two-byte case, 11 falls inside the letter after "Bergl", so
    // 10 bytes stay. Literals are split before b, c and f because a hex escape would take those
    // letters as further digits.
    const Case cases[] = {
        {"shorter than the limit", "Head CT", 30, "Head CT"},
        {"exactly the limit", "PID1234", 7, "PID1234"},
        {"plain ASCII", "PID1234567", 7, "PID1234"},
        {"two-byte letter across the limit", "\xC3\x85sa^Bergl\xC3\xB6" "f", 11, "\xC3\x85sa^Bergl"},
        {"two-byte letter ending at the limit", "ab\xC3\xA9" "cd", 4, "ab\xC3\xA9"},
        {"three-byte character across the limit", "\xE5\xBC\xA0\xE4\xB8\x89", 5, "\xE5\xBC\xA0"},
        {"four-byte character across the limit", "a\xF0\x9F\x98\x80" "b", 3, "a"},
        {"nothing fits", "\xE5\xBC\xA0", 2, ""},
        {"a byte that starts no character counts alone", "ab\xFF\xFE" "cd", 3, "ab\xFF"},
        {"a sequence cut short by the text counts bytewise", "abc\xC3", 4, "abc\xC3"},
        {"zero bytes", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSUI::utf8Prefix(c.text, c.limit), c.shown) << c.what;
    }
}

// What a label shows of a name cut to its bytes: the whole characters that
// fit, then "…"; nothing added to a text that fits.
TEST(Utf8PrefixTest, AShortenedTextEndsInAnEllipsis)
{
    // The ellipsis comes on top of the limit: "PID1234567" cut at 7 becomes 7 + 3 = 10 bytes.
    const std::string ellipsis = "\xE2\x80\xA6";
    const Case cases[] = {
        {"fits", "Head CT", 30, "Head CT"},
        {"exactly the limit", "PID1234", 7, "PID1234"},
        {"cut in ASCII", "PID1234567", 7, "PID1234" + ellipsis},
        {"cut before a two-byte letter", "M\xC3\xBCller^J\xC3\xB6rg", 11, "M\xC3\xBCller^J\xC3\xB6" + ellipsis},
        {"cut across a two-byte letter", "M\xC3\xBCller^Jo\xC3\xABl", 11, "M\xC3\xBCller^Jo" + ellipsis},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSUI::utf8Shortened(c.text, c.limit), c.shown) << c.what;
    }
}

} // namespace
