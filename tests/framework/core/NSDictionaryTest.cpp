/*
 * Checks how a dictionary stores objects under string or integer keys, how it counts references,
 * and how it is built from property lists, files and other dictionaries. The fixture's autorelease
 * pool keeps created objects alive for the whole test, so reference counts can be stated exactly:
 * one for the pool plus one for each entry that holds the object. Values are mostly text objects,
 * compared by pointer where identity matters and through a text helper where content matters. No
 * director runs here, so nothing empties the pool midway.
 */
#include "NSDictionary.h"

#include "NSObject.h"

#include "base/AutoreleasePool.h"
#include "base/__Array.h"
#include "base/__String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using NSUI::NSDictionary;
using cocos2d::__Array;
using cocos2d::__String;

namespace {

// A null pointer and an object of another type both give the marker text, so a failed lookup shows
// up as a readable mismatch instead of a crash.
std::string textOf(cocos2d::Ref* object)
{
    auto* text = dynamic_cast<__String*>(object);
    return text != nullptr ? text->getString() : std::string("<not a text>");
}

class NSDictionaryTest : public ::testing::Test
{
protected:
    // Becomes the current pool when constructed and lets go of its objects when the fixture is
    // destroyed, after the test body has ended.
    cocos2d::AutoreleasePool pool;
};

TEST_F(NSDictionaryTest, StoresReplacesAndRemovesUnderStringKeys)
{
    NSDictionary* dictionary = NSDictionary::create();
    __String* one = __String::create("one");
    __String* two = __String::create("two");
    // A lookup must also work before the first insertion, when no kind of key has been settled
    // yet.
    EXPECT_EQ(dictionary->objectForKey("a"), nullptr); // empty

    dictionary->setObject(one, "a");
    dictionary->setObject(two, "b");
    EXPECT_EQ(dictionary->getKeyKind(), NSDictionary::KeyKind::STRING);
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(dictionary->objectForKey("a"), one);
    EXPECT_EQ(dictionary->objectForKey("b"), two);
    EXPECT_EQ(dictionary->objectForKey("c"), nullptr);
    EXPECT_EQ(dictionary->objectForKey(""), nullptr);
    EXPECT_EQ(one->getReferenceCount(), 2u); // the pool's and the dictionary's

    dictionary->setObject(one, "a"); // the same object: nothing changes
    EXPECT_EQ(one->getReferenceCount(), 2u);
    dictionary->setObject(two, "a"); // another object: the old one is released
    EXPECT_EQ(one->getReferenceCount(), 1u);
    // The pool holds one reference and the entries "a" and "b" hold one each.
    EXPECT_EQ(two->getReferenceCount(), 3u);
    EXPECT_EQ(dictionary->objectForKey("a"), two);
    EXPECT_EQ(dictionary->count(), 2u);

    dictionary->removeObjectForKey("a");
    EXPECT_EQ(dictionary->objectForKey("a"), nullptr);
    EXPECT_EQ(dictionary->objectForKey("b"), two);
    EXPECT_EQ(two->getReferenceCount(), 2u);
    // Removing an absent key leaves the other entry in place.
    dictionary->removeObjectForKey("missing");
    EXPECT_EQ(dictionary->count(), 1u);

    // A null object is not stored: the count stays at 1 and no entry "n" is added.
    dictionary->setObject(nullptr, "n");
    EXPECT_EQ(dictionary->count(), 1u);
    dictionary->removeAllObjects();
    EXPECT_EQ(dictionary->count(), 0u);
    // Just the pool's reference is left, so removing everything also released the entry "b".
    EXPECT_EQ(two->getReferenceCount(), 1u);
}

TEST_F(NSDictionaryTest, OneDictionaryHoldsOneKindOfKey)
{
    NSDictionary* dictionary = NSDictionary::create();
    __String* value = __String::create("v");
    // The cast selects the integer-key overload.
    dictionary->setObject(value, intptr_t(5));
    dictionary->setObject(value, intptr_t(-5));
    // This key needs more than 32 bits. Cut to 32 it would become 0, so finding it again shows
    // that the full width is kept.
    dictionary->setObject(value, intptr_t(1) << 40);
    EXPECT_EQ(dictionary->getKeyKind(), NSDictionary::KeyKind::INTEGER);
    // The first insertion fixed the kind as integer, so a string key changes nothing and the count
    // stays at 3.
    dictionary->setObject(value, "five"); // refused
    EXPECT_EQ(dictionary->count(), 3u);
    EXPECT_EQ(dictionary->objectForKey("five"), nullptr);
    EXPECT_EQ(dictionary->objectForKey(intptr_t(5)), value);
    EXPECT_EQ(dictionary->objectForKey(intptr_t(-5)), value);
    EXPECT_EQ(dictionary->objectForKey(intptr_t(1) << 40), value);
    EXPECT_EQ(dictionary->objectForKey(intptr_t(6)), nullptr);
    // allKeys lists string keys, so a dictionary with integer keys gives an empty list although it
    // has three entries.
    EXPECT_TRUE(dictionary->allKeys().empty());
    dictionary->removeObjectForKey(intptr_t(5));
    EXPECT_EQ(dictionary->objectForKey(intptr_t(5)), nullptr);
    EXPECT_EQ(dictionary->count(), 2u);

    // Emptied, it takes either kind again.
    dictionary->removeAllObjects();
    dictionary->setObject(value, "five");
    EXPECT_EQ(dictionary->objectForKey("five"), value);
}

TEST_F(NSDictionaryTest, ManyKeysStayFindableAsTheTableGrows)
{
    NSDictionary* dictionary = NSDictionary::create();
    NSDictionary* numbers = NSDictionary::create();
    for (int i = 0; i < 5000; ++i) {
        // The value is derived from the index, so a lookup that lands on the wrong entry gives the
        // wrong text, not just some object.
        dictionary->setObject(__String::create(std::to_string(i * 3)), "key" + std::to_string(i));
        // Multiples of 4096 have their low 12 bits clear. A table that chose its slot from those
        // bits alone would put these keys together, which makes them a hard case for lookups.
        numbers->setObject(__String::create(std::to_string(i * 5)), intptr_t(i) * 4096);
    }
    ASSERT_EQ(dictionary->count(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(textOf(dictionary->objectForKey("key" + std::to_string(i))), std::to_string(i * 3)) << i;
        ASSERT_EQ(textOf(numbers->objectForKey(intptr_t(i) * 4096)), std::to_string(i * 5)) << i;
    }
    // Removes the even indices, which leaves 2500 odd ones. Of two neighbours, key10 must be gone
    // while key11 still gives 11 * 3 = 33.
    for (int i = 0; i < 5000; i += 2) {
        dictionary->removeObjectForKey("key" + std::to_string(i));
    }
    EXPECT_EQ(dictionary->count(), 2500u);
    EXPECT_EQ(dictionary->objectForKey("key10"), nullptr);
    EXPECT_EQ(textOf(dictionary->objectForKey("key11")), "33");
    // Insertion order survives the growth.
    const std::vector<std::string> keys = dictionary->allKeys();
    ASSERT_EQ(keys.size(), 2500u);
    EXPECT_EQ(keys.front(), "key1");
    EXPECT_EQ(keys.back(), "key4999");
}

TEST_F(NSDictionaryTest, ALongKeyKeepsItsLast256Characters)
{
    NSDictionary* dictionary = NSDictionary::create();
    const std::string tail(256, 't');
    // 44 + 256 = 300 characters, of which the first 44 are dropped when the key is stored.
    const std::string longKey = std::string(44, 'h') + tail;
    __String* value = __String::create("long");
    dictionary->setObject(value, longKey);
    // Lookups shorten the key in the same way as insertions, so the long form and its tail reach
    // the same entry.
    EXPECT_EQ(dictionary->objectForKey(longKey), value);
    EXPECT_EQ(dictionary->objectForKey(tail), value);
    // With 255 characters this is a different key: the match is on the whole shortened key, not on
    // a common ending.
    EXPECT_EQ(dictionary->objectForKey(tail.substr(1)), nullptr);
    EXPECT_EQ(dictionary->allKeys(), std::vector<std::string>{tail});
    // Another long key with the same tail is the same key.
    dictionary->setObject(__String::create("other"), std::string(10, 'z') + tail);
    EXPECT_EQ(dictionary->count(), 1u);
    // The second insertion replaced the first value, and the first long key now finds the new one.
    EXPECT_EQ(textOf(dictionary->objectForKey(longKey)), "other");
}

TEST_F(NSDictionaryTest, PropertyListsBecomeDictionariesArraysAndTexts)
{
    const std::string plist =
        "<plist version=\"1.0\"><dict>"
        "<key>name</key><string>GEcolor</string>"
        "<key>count</key><integer>256</integer>"
        "<key>scale</key><real>1.5</real>"
        "<key>on</key><true/>"
        "<key>nested</key><dict><key>inner</key><string>deep</string></dict>"
        "<key>Red</key><array><integer>0</integer><string>x</string>"
        "<dict><key>k</key><string>in array</string></dict><array><integer>7</integer></array></array>"
        "</dict></plist>";
    NSDictionary* dictionary = NSDictionary::createWithData(plist);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->count(), 6u);
    // Numbers and booleans arrive as text too: the integer 256 is read back as "256" and the true
    // element as "true".
    EXPECT_EQ(textOf(dictionary->objectForKey("name")), "GEcolor");
    EXPECT_EQ(textOf(dictionary->objectForKey("count")), "256");
    EXPECT_EQ(textOf(dictionary->objectForKey("scale")), "1.5");
    EXPECT_EQ(textOf(dictionary->objectForKey("on")), "true");

    // The cast gives null for a missing entry or another type, and the assertion then stops the
    // test before the pointer is used.
    auto* nested = dynamic_cast<NSDictionary*>(dictionary->objectForKey("nested"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(textOf(nested->objectForKey("inner")), "deep");

    auto* red = dynamic_cast<__Array*>(dictionary->objectForKey("Red"));
    ASSERT_NE(red, nullptr);
    // A number, a text, a dictionary and an array, kept in document order; the checks below rely
    // on those positions.
    ASSERT_EQ(red->count(), 4);
    EXPECT_EQ(textOf(red->getObjectAtIndex(0)), "0");
    EXPECT_EQ(textOf(red->getObjectAtIndex(1)), "x");
    auto* inArray = dynamic_cast<NSDictionary*>(red->getObjectAtIndex(2));
    ASSERT_NE(inArray, nullptr);
    EXPECT_EQ(textOf(inArray->objectForKey("k")), "in array");
    auto* innerArray = dynamic_cast<__Array*>(red->getObjectAtIndex(3));
    ASSERT_NE(innerArray, nullptr);
    EXPECT_EQ(textOf(innerArray->getObjectAtIndex(0)), "7");

    // A list that breaks off midway gives null, not a dictionary with the part read so far.
    EXPECT_EQ(NSDictionary::createWithData("<plist><dict><key>a</key>"), nullptr);
    EXPECT_EQ(NSDictionary::createWithData("not a property list"), nullptr);
}

TEST_F(NSDictionaryTest, AFileIsReadIntoADictionaryTheCallerOwns)
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/glenarch-dictionary-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/table.plist";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is read.
    std::ofstream(path) << "<plist><dict><key>k</key><string>from file</string></dict></plist>";

    NSDictionary* dictionary = nullptr;
    {
        // Catches whatever the call autoreleases and lets it go at the closing brace. An
        // autoreleased result would be destroyed there; one the caller owns survives with a count
        // of 1.
        cocos2d::AutoreleasePool inner;
        dictionary = NSDictionary::createWithContentsOfFile(path.c_str());
    }
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->getReferenceCount(), 1u); // not autoreleased
    EXPECT_EQ(textOf(dictionary->objectForKey("k")), "from file");
    dictionary->release();

    EXPECT_EQ(NSDictionary::createWithContentsOfFile((folder + "/missing.plist").c_str()), nullptr);
    // A null path is accepted and gives null, just like a missing file.
    EXPECT_EQ(NSDictionary::createWithContentsOfFile(nullptr), nullptr);
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST_F(NSDictionaryTest, CloneCopiesClonableObjectsOnly)
{
    NSDictionary* dictionary = NSDictionary::createWithData(
        "<plist><dict><key>a</key><string>1</string>"
        "<key>nested</key><dict><key>b</key><string>2</string></dict></dict></plist>");
    ASSERT_NE(dictionary, nullptr);
    // A plain NSObject cannot be cloned, so the copy leaves it out and has 2 of the 3 entries.
    dictionary->setObject(NSUI::NSObject::create(), "plain");

    NSDictionary* copy = dictionary->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count(), 2u);
    EXPECT_EQ(copy->objectForKey("plain"), nullptr);
    EXPECT_EQ(textOf(copy->objectForKey("a")), "1");
    // Different pointers with equal text show that the value was copied, not shared.
    EXPECT_NE(copy->objectForKey("a"), dictionary->objectForKey("a"));
    auto* nested = dynamic_cast<NSDictionary*>(copy->objectForKey("nested"));
    ASSERT_NE(nested, nullptr);
    // The copy goes deep: the nested dictionary is a new object as well.
    EXPECT_NE(nested, dictionary->objectForKey("nested"));
    EXPECT_EQ(textOf(nested->objectForKey("b")), "2");

    NSDictionary* numbers = NSDictionary::create();
    numbers->setObject(__String::create("n"), intptr_t(9));
    NSDictionary* numbersCopy = numbers->clone();
    // The clone keeps the kind of key, so an integer key still finds its value in the copy.
    EXPECT_EQ(textOf(numbersCopy->objectForKey(intptr_t(9))), "n");
}

} // namespace
