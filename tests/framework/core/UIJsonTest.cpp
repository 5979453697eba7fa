/*
 * Pins down how UIJson reads and edits the top-level members of a JSON text held in a plain
 * string. Tables of cases go through findValue and the getters, then through the setters, which
 * change the string passed to them. Reading is lenient and copes with plain backslashes and broken
 * escapes. Writing is strict: a text that does not read whole as one object stays as it was, and
 * one line naming the key goes to the debug log hook. Very long texts are read on a separate
 * thread under a time limit.
 */
#include "UIJson.h"

#include "DebugLog.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using NSUI::UIJson;

namespace {

// One text, one key and the expected result. Where found is false, value must be empty, because
// that is what getString returns for a missing key.
struct ReadCase
{
    const char* what;
    std::string json;
    std::string key;
    bool found;
    std::string value;
};

TEST(UIJsonTest, ReadsTopLevelMembers)
{
    // Only keys of the outermost object count: the same text as a value, in an array or in a
    // nested object is passed over. Unquoted values come back without the blanks around them, and
    // arrays with their brackets. An unquoted value needs a comma or brace after it, so {"a":12
    // with nothing behind it is not found.
    const std::vector<ReadCase> cases = {
        {"second of two members", R"({"a":"1","b":"2"})", "b", true, "2"},
        {"unquoted number", R"({"n":12})", "n", true, "12"},
        {"unquoted number between blanks", R"({"n": 12 ,"m":"x"})", "n", true, "12"},
        {"unquoted flag", R"({"ok":true})", "ok", true, "true"},
        {"blanks around the colon", R"({ "a" : "b" })", "a", true, "b"},
        {"empty value", R"({"a":"","b":"c"})", "a", true, ""},
        {"the key's text earlier as a value", R"({"x":"a","a":"b"})", "a", true, "b"},
        {"the key's text only as a value", R"({"x":"a","y":"z"})", "a", false, ""},
        {"a key inside an array value", R"({"list":["a","k","b"],"k":"v"})", "k", true, "v"},
        {"an array value whole", R"({"list":["a","k",[1,2]],"k":"v"})", "list", true, R"(["a","k",[1,2]])"},
        {"a key inside a nested object", R"({"o":{"k":"inner"},"k":"outer"})", "k", true, "outer"},
        {"a colon inside a value", R"({"url":"http://h:80/a","b":"c"})", "b", true, "c"},
        {"an escaped key", R"({"we\"ird":"1"})", "we\"ird", true, "1"},
        {"a prefix of a key", R"({"abc":"1"})", "ab", false, ""},
        {"a longer key", R"({"ab":"1"})", "abc", false, ""},
        {"empty text", "", "a", false, ""},
        {"not JSON", "hello world", "a", false, ""},
        {"unterminated value", R"({"a":"open)", "a", false, ""},
        {"unterminated number", R"({"a":12)", "a", false, ""},
        {"unterminated key", R"({"a)", "a", false, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        int begin = -1;
        int end = -1;
        EXPECT_EQ(UIJson::findValue(c.json, c.key, begin, end), c.found) << c.json;
        EXPECT_EQ(UIJson::getString(c.json, c.key), c.value) << c.json;
        // The default is what tells an empty value from a missing one: for {"a":""} the result is
        // empty, for an absent key it is "-", while getString gives an empty text for both.
        EXPECT_EQ(UIJson::getStringWithDefault(c.json, c.key, "-"), c.found ? c.value : "-") << c.json;
    }
}

// Values holding separators or escapes must read back whole.
TEST(UIJsonTest, QuotedValuesEndAtTheirClosingQuote)
{
    // A backslash that starts no JSON escape is kept: 40\400\3 reads back unchanged, while 40\\400
    // becomes 40\400. A quote after a backslash is decided by what follows. In
    // {"dir":"C:\","name":"DOE"} a comma and another member follow, so the quote closes the value;
    // in {"q":"a\",b","r":"s"} a plain b follows the comma, so the quote belongs to the value. A
    // surrogate pair becomes one four-byte character, a lone surrogate the replacement character.
    const std::vector<ReadCase> cases = {
        {"a comma", R"({"name":"DOE, JOHN","id":"7"})", "name", true, "DOE, JOHN"},
        {"the member after a comma", R"({"name":"DOE, JOHN","id":"7"})", "id", true, "7"},
        {"brackets and braces", R"({"t":"a]b}c,d","u":"v"})", "t", true, "a]b}c,d"},
        {"the member after brackets", R"({"t":"a]b}c,d","u":"v"})", "u", true, "v"},
        {"escaped quotes", R"({"q":"say \"hi\", then go","r":"s"})", "q", true, "say \"hi\", then go"},
        {"the member after escaped quotes", R"({"q":"say \"hi\"","r":"s"})", "r", true, "s"},
        {"an escaped backslash", R"({"p":"40\\400"})", "p", true, "40\\400"},
        {"an escaped backslash before the quote", R"({"p":"C:\\","r":"s"})", "p", true, "C:\\"},
        {"an unescaped multi-value of an older peer", R"({"p":"40\400\3","r":"s"})", "p", true, "40\\400\\3"},
        {"a multi-value of upper-case codes", R"({"t":"ORIGINAL\PRIMARY\AXIAL"})", "t", true,
         "ORIGINAL\\PRIMARY\\AXIAL"},
        {"an escaped slash", R"({"s":"a\/b"})", "s", true, "a/b"},
        {"control escapes", R"({"c":"1\n2\t3\r4\b5\f6"})", "c", true, "1\n2\t3\r4\b5\f6"},
        {"a \\u escape", R"({"u":"caf\u00e9 \u4e2d"})", "u", true, "caf\xC3\xA9 \xE4\xB8\xAD"},
        {"a surrogate pair", R"({"u":"\ud83d\ude00!"})", "u", true, "\xF0\x9F\x98\x80!"},
        {"a lone surrogate", R"({"u":"x\ud83dy"})", "u", true, "x\xEF\xBF\xBDy"},
        {"a \\u without four hex digits", R"({"u":"\u12g4"})", "u", true, "\\u12g4"},
        {"a plain backslash at the end of the last value", R"({"a":"x\"})", "a", true, "x\\"},
        {"a plain backslash at the end of a value", R"({"dir":"C:\","name":"DOE"})", "dir", true, "C:\\"},
        {"the member after a plain backslash", R"({"dir":"C:\","name":"DOE"})", "name", true, "DOE"},
        {"the member after a plain backslash, spaced", R"({"a":"x\" , "b":"y"})", "b", true, "y"},
        {"an escaped quote before a separator", R"({"q":"a\",b","r":"s"})", "q", true, "a\",b"},
    };
    // Every key in this table is present, so found is not checked again.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UIJson::getString(c.json, c.key), c.value) << c.json;
    }
}

TEST(UIJsonTest, FindValueBoundsTheValue)
{
    // The bounds are the positions just outside the value. For "a" the quotes stand at 5 and 8
    // with xy at 6 and 7; for "n" the colon is at 13 and the comma at 15 with the digit between
    // them.
    const std::string json = R"({"a":"xy","n":5,"list":[1,2]})";
    int begin = -1;
    int end = -1;
    ASSERT_TRUE(UIJson::findValue(json, "a", begin, end));
    EXPECT_EQ(begin, 5); // the two quotes
    EXPECT_EQ(end, 8);
    ASSERT_TRUE(UIJson::findValue(json, "n", begin, end));
    EXPECT_EQ(begin, 13); // the colon and the comma
    EXPECT_EQ(end, 15);
    ASSERT_TRUE(UIJson::findValue(json, "list", begin, end));
    // The brackets belong to the value: begin is the colon at 22 and end the closing brace at 28,
    // which leaves five characters from 23 on.
    EXPECT_EQ(json.substr(begin + 1, end - begin - 1), "[1,2]");
}

TEST(UIJsonTest, NumbersReadFromQuotedAndUnquotedValues)
{
    const std::string json = R"({"q":"7","u":-3,"f":"2.5","g":0.25,"t":"abc"})";
    EXPECT_EQ(UIJson::getInt(json, "q", 99), 7);
    EXPECT_EQ(UIJson::getInt(json, "u", 99), -3);
    // The default covers a missing key only. A value that is present but holds no number reads as
    // 0.
    EXPECT_EQ(UIJson::getInt(json, "t", 99), 0);
    EXPECT_EQ(UIJson::getInt(json, "missing", 99), 99);
    EXPECT_FLOAT_EQ(UIJson::getFloat(json, "f", 9.0f), 2.5f);
    EXPECT_FLOAT_EQ(UIJson::getFloat(json, "g", 9.0f), 0.25f);
    EXPECT_FLOAT_EQ(UIJson::getFloat(json, "missing", 9.0f), 9.0f);
}

// The text before and after one setString call. The result is compared whole, so any change to
// blanks or to other members shows up as well.
struct WriteCase
{
    const char* what;
    std::string before;
    std::string key;
    std::string value;
    std::string after;
};

TEST(UIJsonTest, WritesOneMember)
{
    const std::vector<WriteCase> cases = {
        {"an empty text", "", "a", "5", R"({"a":"5"})"},
        {"a blank text", "  ", "a", "5", R"({"a":"5"})"},
        {"appending after the only member", R"({"b":"2"})", "a", "5", R"({"b":"2","a":"5"})"},
        {"replacing a value, nothing else", R"({"a":"1","b":"2"})", "a", "5", R"({"a":"5","b":"2"})"},
        {"replacing an empty value", R"({"a":"","b":"2"})", "a", "5", R"({"a":"5","b":"2"})"},
        {"replacing an escaped value", R"({"a":"x\"y","b":"2"})", "a", "5", R"({"a":"5","b":"2"})"},
        {"replacing an unquoted value", R"({"n":12,"m":"x"})", "n", "3", R"({"n":"3","m":"x"})"},
        {"adding to an empty object", "{}", "k", "v", R"({"k":"v"})"},
        {"adding to a blank empty object", "{ }", "k", "v", R"({ "k":"v"})"},
        {"adding after a nested object", R"({"o":{}})", "k", "v", R"({"o":{},"k":"v"})"},
        {"a line break after the object", "{\"a\":\"1\"}\n", "b", "2", "{\"a\":\"1\",\"b\":\"2\"}\n"},
        {"blanks after the object", "{\"a\":\"1\"}  \t", "b", "2", "{\"a\":\"1\",\"b\":\"2\"}  \t"},
        {"a value with separators", "{}", "name", "DOE, JOHN]}", R"({"name":"DOE, JOHN]}"})"},
        {"a quote and a backslash", "{}", "n", "a\"b\\c", R"({"n":"a\"b\\c"})"},
        {"control characters", "{}", "c", "1\n2\t3\x01", R"({"c":"1\n2\t3\u0001"})"},
        {"an escaped key", "{}", "k\"", "v", R"({"k\"":"v"})"},
        {"plain text byte for byte", "{}", "p", "DOE^JOHN 1.2.840/10 caf\xC3\xA9",
         "{\"p\":\"DOE^JOHN 1.2.840/10 caf\xC3\xA9\"}"},
        {"replacing after a plain backslash", R"({"dir":"C:\","name":"DOE"})", "name", "ROE",
         R"({"dir":"C:\","name":"ROE"})"},
        {"replacing a value ending in a plain backslash", R"({"a":"x\"})", "a", "y", R"({"a":"y"})"},
        {"adding after a plain backslash", R"({"a":"x\"})", "b", "1", R"({"a":"x\","b":"1"})"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // setString edits its argument in place, so each case works on a copy.
        std::string json = c.before;
        UIJson::setString(json, c.key, c.value);
        EXPECT_EQ(json, c.after);
    }
}

TEST(UIJsonTest, NumbersAreWrittenQuoted)
{
    std::string json;
    UIJson::setInt(json, "a", 5);
    EXPECT_EQ(json, R"({"a":"5"})");
    UIJson::setInt(json, "b", -12);
    UIJson::setFloat(json, "x", 1.5f);
    // Floats are written with six decimals, so 1.5 becomes "1.500000".
    EXPECT_EQ(json, R"({"a":"5","b":"-12","x":"1.500000"})");
    // Setting an existing key replaces its value where it stands; no second member is appended.
    UIJson::setInt(json, "a", 6);
    EXPECT_EQ(json, R"({"a":"6","b":"-12","x":"1.500000"})");
}

// Whatever a value holds, it reads back as written and leaves the other members whole.
TEST(UIJsonTest, WrittenValuesReadBackWhole)
{
    // Includes values that could be mistaken for structure: a lone quote, a trailing backslash,
    // brackets, and a text that is itself a JSON object.
    const std::vector<std::string> values = {
        "DOE, JOHN",   "say \"hi\"",     "40\\400",      "ends with \\", "a}b]c,d",
        "line\nbreak", "\x01\x1f ctrl", "caf\xC3\xA9", "\"",            "",
        "{\"k\":\"v\"}",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        std::string json;
        // The value under test sits between two others, so a closing quote in the wrong place
        // would damage a neighbour.
        UIJson::setString(json, "before", "1");
        UIJson::setString(json, "v", value);
        UIJson::setString(json, "after", "2");
        EXPECT_EQ(UIJson::getString(json, "v"), value) << json;
        EXPECT_EQ(UIJson::getString(json, "before"), "1") << json;
        EXPECT_EQ(UIJson::getString(json, "after"), "2") << json;
        // The second write has to find the true end of the old, escaped value. Stopping too early
        // would leave remains of it behind and spoil "after".
        UIJson::setString(json, "v", value + "!");
        EXPECT_EQ(UIJson::getString(json, "v"), value + "!") << json;
        EXPECT_EQ(UIJson::getString(json, "after"), "2") << json;
    }
}

TEST(UIJsonTest, ATextThatIsNotAnObjectIsLeftAlone)
{
    std::vector<std::string> lines;
    // The setter returns the hook it replaces. That one is put back before any assertion can leave
    // the test, because this hook refers to the local list.
    const auto previous = NSUI::setDebugLogHook([&](const std::string& line) { lines.push_back(line); });
    std::string json = "abc";
    UIJson::setString(json, "k", "v");
    NSUI::setDebugLogHook(previous);
    EXPECT_EQ(json, "abc");
    // A refused write reports nothing to its caller, so the single log line has to name the key in
    // quotes.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"k\""), std::string::npos) << lines[0];
}

// A text that cannot be read to its end may hold the key in the unread part:
// nothing is added to it.
TEST(UIJsonTest, ATextThatCannotBeReadToItsEndGetsNoNewMember)
{
    // In the first text the quote after the backslash is followed by y, so it counts as escaped
    // and the string never closes. In the second the key has no colon or value, and in the third
    // the key itself is not closed.
    const std::vector<std::string> texts = {
        R"({"a":"x\"y})",
        R"({"a":"open","b"})",
        R"({"a":"x","b})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<std::string> lines;
        const auto previous = NSUI::setDebugLogHook([&](const std::string& line) { lines.push_back(line); });
        std::string json = text;
        UIJson::setString(json, "b", "1");
        NSUI::setDebugLogHook(previous);
        EXPECT_EQ(json, text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"b\""), std::string::npos) << lines[0];
    }
}

// A key found before the unreadable part is not edited either: the text may
// not be the object it seems to be up to there.
TEST(UIJsonTest, ATextNotReadWholeIsNeverEdited)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* key;
    };
    // In most of these the key is readable before the fault, so a setter that stopped at the first
    // match would edit them. The whole text has to be checked first: brackets must pair up, the
    // outermost value must be an object, and nothing but blanks may follow it.
    const std::vector<Case> cases = {
        {"an array closed by a brace", R"({"a":1,"b":[1,"d"})", "b"},
        {"an object that never closes", R"({"a":"x","b":{"c":1)", "a"},
        {"a second object after the first", R"({"a":"x"}{"b":"y"})", "a"},
        {"text after the object", R"({"a":"x"} trailing)", "a"},
        {"an unclosed string after the key", R"({"a":"x","b":"y)", "a"},
        {"an array of members", R"([{"a":"x"}])", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        const auto previous = NSUI::setDebugLogHook([&](const std::string& line) { lines.push_back(line); });
        std::string json = c.text;
        UIJson::setString(json, c.key, "new");
        NSUI::setDebugLogHook(previous);
        EXPECT_EQ(json, c.text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("\"") + c.key + "\""), std::string::npos) << lines[0];
    }
}

// Replies built from escaped quotes, each string of which ends plainly at a
// quote after a backslash, read in one pass: a long one must not stall the
// reader (the results are those of the short ones).
TEST(UIJsonTest, LongRepliesOfEscapedQuotesAreReadInOnePass)
{
    struct Case
    {
        const char* what;
        std::string head;
        std::string unit;
        std::string tail;
        bool found;
    };
    // Each text is the head, a number of units and the tail. With three units the last case
    // becomes {"\":1,"\":1,"\":1,"v":"1.2"}, in which three keys each consist of a single
    // backslash.
    const std::vector<Case> cases = {
        {"an array of strings ending at escaped quotes", R"({"a":[")", R"(\",)", R"("z],"v":"1.2"})", false},
        {"one long string of escaped quotes", R"({"a":")", R"(\":)", R"("z","v":"1.2"})", true},
        {"members whose keys end at escaped quotes", "{", R"("\":1,)", R"("v":"1.2"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shortText = c.head;
        for (int i = 0; i < 3; ++i) {
            shortText += c.unit;
        }
        shortText += c.tail;
        // The short text settles what the right answer is; the long one must then give the same.
        EXPECT_EQ(UIJson::getString(shortText, "v"), c.found ? "1.2" : "") << shortText;

        auto longText = std::make_shared<std::string>(c.head);
        // With a unit of three bytes this takes about 700,000 rounds. A reader that scanned the
        // rest of the text again at each quote would need hundreds of billions of steps and miss
        // the limit below.
        while (longText->size() < 2u * 1024 * 1024) {
            *longText += c.unit;
        }
        *longText += c.tail;
        auto value = std::make_shared<std::string>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Detached so that a reader that stalls fails the test instead of
        // holding it: the thread owns what it reads.
        std::thread([longText, value, done]() {
            *value = UIJson::getString(*longText, "v");
            // Stored after the value is written. The atomic flag orders the two, so whoever sees
            // true may read the value without a race.
            done->store(true);
        }).detach();
        // ASSERT, because after a timeout the thread may still be writing the value and the
        // comparison below must not run.
        ASSERT_TRUE(testing_support::eventually([&]() { return done->load(); },
                                                "a 2 MB reply of escaped quotes read", 30000));
        EXPECT_EQ(*value, c.found ? "1.2" : "");
    }
}

} // namespace
