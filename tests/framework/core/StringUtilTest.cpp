// test-labels: threads
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace NSUI;

TEST(StringUtilTest, FormatsPrintfStyle)
{
    EXPECT_EQ(formatString("%i-%s-%.2f", 7, "ab", 1.25), "7-ab-1.25");
    EXPECT_EQ(formatString("%05d|%-3s|%x", 42, "z", 255), "00042|z  |ff");
    EXPECT_EQ(formatString("%s", ""), "");
    EXPECT_EQ(formatString("100%%"), "100%");
}

TEST(StringUtilTest, FormatAnswersEmptyTextRatherThanCutOne)
{
    // 65532 characters is the longest result that is returned. The limit counts the whole result,
    // not one argument: 65532 + 1 is refused just like a single text of 65533. An empty answer can
    // also be a proper result, as with an empty argument, so callers cannot tell the two apart.
    const std::string fits(65532, 'a');
    EXPECT_EQ(formatString("%s", fits.c_str()), fits);
    const std::string tooLong(65533, 'b');
    EXPECT_EQ(formatString("%s", tooLong.c_str()), "");
    EXPECT_EQ(formatString("%s%s", fits.c_str(), "c"), "");
    // The formatter keeps working after a refused result.
    EXPECT_EQ(formatString("%i", 3), "3");
}

TEST(StringUtilTest, ThreadsFormatIntoStorageOfTheirOwn)
{
    // Long results of different lengths, so that a shared buffer would mix them.
    std::atomic<int> mismatches{0};
    // The fills are 4000, 4300, 4600 and 4900 characters of a different letter per thread.
    // Mismatches are only counted in the threads and judged after all have been joined.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([t, &mismatches]() {
            const std::string fill(4000 + t * 300, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) {
                const std::string expected = std::to_string(t) + ":" + fill + ":" + std::to_string(i);
                if (formatString("%i:%s:%i", t, fill.c_str(), i) != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0) << "a thread's result held another thread's text";
}

TEST(StringUtilTest, FloatToStringDropsTrailingZerosAndDot)
{
    struct Case
    {
        float value;
        int decimals;
        const char* expected;
    };
    // Rounding comes first, then the zeros go: 12.346 with two decimals gives 12.35, and 100 with
    // one gives 100.0 and then 100. Zeros before the dot stay, so 10 with no decimals is not cut
    // to 1. Negative decimals count as none.
    const Case cases[] = {
        {2.5f, 3, "2.5"},     {3.0f, 2, "3"},        {0.0f, 2, "0"},     {1.5f, 3, "1.5"},
        {2.0f, 3, "2"},       {-4.25f, 2, "-4.25"},  {12.346f, 2, "12.35"}, {10.0f, 0, "10"},
        {100.0f, 1, "100"},   {0.125f, 1, "0.1"},    {7.0f, -2, "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToString(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals << " decimals";
    }
}

TEST(StringUtilTest, SplitKeepsEmptyPieces)
{
    struct Case
    {
        const char* text;
        const char* delimiter;
        std::vector<std::string> expected;
    };
    // With n delimiters there are n + 1 pieces, so an empty text still gives one empty piece. An
    // empty delimiter never matches and leaves the text whole.
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {"one", ",", {"one"}},
        {",x,", ",", {"", "x", ""}},
        {"1::22::333", "::", {"1", "22", "333"}},
        {"a:b", "", {"a:b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        splitString(c.text, c.delimiter, pieces);
        EXPECT_EQ(pieces, c.expected) << "splitting \"" << c.text << "\" by \"" << c.delimiter << "\"";
    }
}

TEST(StringUtilTest, SplitAppendsToWhatIsThere)
{
    // Unlike getLocalSubnetAddresses, splitString does not clear its output; a caller reusing a
    // vector has to do so.
    std::vector<std::string> pieces{"kept"};
    splitString("p,q", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "p", "q"}));
}

TEST(StringUtilTest, TrimsWhiteSpace)
{
    std::string both = " \t\n left and right \r\v\f ";
    // Each function gets a copy of its own, taken before the first trim, so that no call can
    // affect another's input.
    std::string left = both;
    std::string right = both;
    EXPECT_EQ(trim(both), "left and right");
    EXPECT_EQ(trimLeft(left), "left and right \r\v\f ");
    EXPECT_EQ(trimRight(right), " \t\n left and right");
    std::string blank = " \t ";
    EXPECT_EQ(trim(blank), "");
    // Bytes above 0x7F are negative where char is signed; they must not be taken for white space,
    // or UTF-8 text would lose its end.
    std::string highBytes = "\xe4\xb8\xad ";
    EXPECT_EQ(trim(highBytes), "\xe4\xb8\xad");
}

TEST(StringUtilTest, ReplaceAllContinuesAfterTheInsertedText)
{
    std::string text = "a.b.c";
    // The search goes on behind the inserted text. Starting again at it would find the new dots
    // and never finish. For the same reason aaa becomes ba: the first two letters are used up and
    // one is left.
    replaceAll(text, ".", "..");
    EXPECT_EQ(text, "a..b..c");
    std::string repeated = "aaa";
    replaceAll(repeated, "aa", "b");
    EXPECT_EQ(repeated, "ba");
    std::string untouched = "abc";
    // An empty search text would match everywhere, so it changes nothing.
    replaceAll(untouched, "", "x");
    EXPECT_EQ(untouched, "abc");
    std::string removed = "x-y-z";
    replaceAll(removed, "-", "");
    EXPECT_EQ(removed, "xyz");
}

TEST(StringUtilTest, NumberTextsAndEmptyTexts)
{
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int has no
    // direct literal.
    EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(intToString(305), "305");
    EXPECT_EQ(emptyString(), "");
    // The desktop has no mail hand-off: it answers neither "not support" nor
    // "NoValidMailConfig".
    EXPECT_EQ(emptyString("subject", "body", "{\"0\":\"/tmp/a.dcm\"}"), "");
}

TEST(StringUtilTest, MailHandOffHookIsCalledAndRemoved)
{
    std::vector<std::string> handed;
    // While a hook is set, emptyString passes its three arguments on unchanged and answers with
    // what the hook returns.
    setMailHandOffHook([&handed](const std::string& subject, const std::string& body, const std::string& attachments) {
        handed = {subject, body, attachments};
        return std::string("NoValidMailConfig");
    });
    EXPECT_EQ(emptyString("Study of A", "Hello", "{\"0\":\"/x.zip\",\"number\":\"1\"}"), "NoValidMailConfig");
    EXPECT_EQ(handed, (std::vector<std::string>{"Study of A", "Hello", "{\"0\":\"/x.zip\",\"number\":\"1\"}"}));
    // The hook is global and refers to the local vector handed, so it has to be gone before this
    // test returns. The checks above are EXPECTs, which do not skip this line.
    setMailHandOffHook(nullptr);
    EXPECT_EQ(emptyString("s", "b", ""), "");
}
