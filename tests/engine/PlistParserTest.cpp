/*
 * Feeds property-list text to the parser and checks either the ValueMap that comes back or the
 * error it reports. The cases run from a nested document with many value types to malformed input,
 * extreme nesting and a buffer that continues past the given length. A small helper passes a
 * string as pointer and size, while the last test calls the parser directly to pass a shorter
 * size. Where parsing should succeed, that is asserted before values are read, so a failure stops
 * the test and prints the parser's own message.
 */
#include "platform/PlistParser.h"

#include <gtest/gtest.h>

#include <string>

using namespace cocos2d;

namespace {

bool parse(const std::string& text, ValueMap& out, std::string& error)
{
    return PlistParser::parseDictionary(text.data(), text.size(), out, error);
}

// An XML declaration and a DOCTYPE, both of which the parser has to pass over before the root. The
// other tests leave them out, so neither is required.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

} // namespace

TEST(PlistParserTest, ReadsNestedDictsAndArraysWithEveryValueType)
{
    const std::string text = std::string(kHeader) + R"(<plist version="1.0">
<dict>
  <key>title</key><string>  CT &amp; MR  </string>
  <key>count</key><integer>-42</integer>
  <key>scale</key><real>0.625</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2024-06-11T08:30:00Z</date>
  <key>blob</key><data>AAEC</data>
  <key>empty</key><string/>
  <key>huge</key><integer>12345678901234</integer>
  <key>english</key>
  <dict>
    <key>appName</key><string>glenarch</string>
    <key>layers</key>
    <array>
      <string>one</string>
      <integer>2</integer>
      <array><real>3.5</real><dict><key>deep</key><string>four</string></dict></array>
      <dict/>
    </array>
  </dict>
</dict>
</plist>)";
    ValueMap map;
    std::string error;
    ASSERT_TRUE(parse(text, map, error)) << error;

    // Counts the top-level keys only; the nested ones belong to "english".
    EXPECT_EQ(map.size(), 10u);
    EXPECT_EQ(map.at("title").getType(), Value::Type::STRING);
    // Outer spaces are part of the value and must survive, while the entity &amp; becomes a plain
    // ampersand.
    EXPECT_EQ(map.at("title").asString(), "  CT & MR  ");
    // The type is checked apart from the value because the as...() getters convert between types,
    // so asInt() alone would not prove that an integer was stored.
    EXPECT_EQ(map.at("count").getType(), Value::Type::INTEGER);
    EXPECT_EQ(map.at("count").asInt(), -42);
    EXPECT_EQ(map.at("scale").getType(), Value::Type::DOUBLE);
    EXPECT_DOUBLE_EQ(map.at("scale").asDouble(), 0.625);
    EXPECT_EQ(map.at("on"), Value(true));
    EXPECT_EQ(map.at("off"), Value(false));
    // Dates and data blocks have no type of their own in Value; both are kept as the text found in
    // the element.
    EXPECT_EQ(map.at("when").asString(), "2024-06-11T08:30:00Z");
    EXPECT_EQ(map.at("blob").asString(), "AAEC");
    EXPECT_EQ(map.at("empty"), Value(""));
    // Too big for an int: kept as its exact text.
    EXPECT_EQ(map.at("huge"), Value("12345678901234"));

    const ValueMap& english = map.at("english").asValueMap();
    EXPECT_EQ(english.at("appName").asString(), "glenarch");
    const ValueVector& layers = english.at("layers").asValueVector();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0], Value("one"));
    EXPECT_EQ(layers[1], Value(2));
    const ValueVector& inner = layers[2].asValueVector();
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0], Value(3.5));
    EXPECT_EQ(inner[1].asValueMap().at("deep").asString(), "four");
    // An empty dict must still become a map and not a null value, so callers can treat it like a
    // filled one.
    EXPECT_EQ(layers[3].getType(), Value::Type::MAP);
    EXPECT_TRUE(layers[3].asValueMap().empty());
}

TEST(PlistParserTest, AcceptsABareDictAndALaterDuplicateKeyWins)
{
    ValueMap map;
    std::string error;
    ASSERT_TRUE(parse("<dict><key>a</key><string>1</string><key>a</key><string>2</string></dict>", map, error))
        << error;
    EXPECT_EQ(map.at("a").asString(), "2");
    // The same map is passed again while it still holds "a", so an empty result shows that the
    // output is replaced, not merged.
    ASSERT_TRUE(parse("<plist><dict/></plist>", map, error)) << error;
    EXPECT_TRUE(map.empty());
}

TEST(PlistParserTest, RejectsMalformedDocumentsWithAReason)
{
    // The rows cover broken XML, a wrong or absent root, keys and values that do not pair up, and
    // bad numbers or elements. Some are well-formed XML and are refused only for their content,
    // such as an array as the root.
    const struct
    {
        const char* text;
        const char* reason; // a part of the error text
    } rows[] = {
        {"<plist><dict><key>a</key><string>x</dict></plist>", "XML_ERROR"},
        {"", "empty"},
        {"not xml at all", "XML_ERROR"},
        {"<plist><array><string>x</string></array></plist>", "not <dict>"},
        {"<plist></plist>", "no dict"},
        {"<dict><string>value without key</string></dict>", "expected <key>"},
        {"<dict><key>lonely</key></dict>", "lonely"},
        {"<dict><key>n</key><integer>12abc</integer></dict>", "not an integer"},
        {"<dict><key>n</key><integer></integer></dict>", "not an integer"},
        {"<dict><key>r</key><real>fast</real></dict>", "not a real"},
        {"<dict><key>x</key><colour>red</colour></dict>", "unknown element <colour>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ValueMap map;
        map["stale"] = 1; // the output is emptied on failure too
        std::string error;
        EXPECT_FALSE(parse(row.text, map, error));
        EXPECT_TRUE(map.empty());
        // Matches just a fragment, so the rest of the message may be reworded freely. For a key
        // without a value, the fragment is the key's own name.
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

TEST(PlistParserTest, RefusesNestingBeyondTheLimitWithoutOverflowingTheStack)
{
    // Every array is closed again, so the text is well-formed and depth is the only reason to
    // refuse it.
    std::string text = "<dict><key>k</key>";
    for (int i = 0; i < 5000; ++i) {
        text += "<array>";
    }
    for (int i = 0; i < 5000; ++i) {
        text += "</array>";
    }
    text += "</dict>";
    ValueMap map;
    std::string error;
    EXPECT_FALSE(parse(text, map, error));
    // Requires some message but not a particular wording.
    EXPECT_FALSE(error.empty());
}

TEST(PlistParserTest, DoesNotNeedATerminatedBuffer)
{
    const std::string text = "<dict><key>a</key><string>b</string></dict>GARBAGE";
    ValueMap map;
    std::string error;
    // The 7 is the length of "GARBAGE". Those characters stay in memory right behind the given
    // range, so a parser that read on to the terminator would run into them.
    ASSERT_TRUE(PlistParser::parseDictionary(text.data(), text.size() - 7, map, error)) << error;
    EXPECT_EQ(map.at("a").asString(), "b");
}
