/*
 * Checks that __Array retains what it holds, answers out-of-range lookups with null and clones its
 * elements deeply. Each test opens an AutoreleasePool first, because create() returns autoreleased
 * objects that the pool keeps alive until the test ends.
 */
#include "base/AutoreleasePool.h"
#include "base/__Array.h"
#include "base/__String.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace cocos2d;

namespace {

// A Ref that cannot be cloned, used as the element that clone() has to leave out.
class Plain : public Ref
{
};

// Yields a marker text when the element is missing or of another type, so a wrong element fails
// the comparison instead of crashing the test.
std::string textAt(const __Array* array, ssize_t index)
{
    auto* text = dynamic_cast<__String*>(array->getObjectAtIndex(index));
    return text != nullptr ? text->getString() : std::string("<not a string>");
}

} // namespace

TEST(__ArrayTest, AddRetainsAndIndexesInOrder)
{
    AutoreleasePool pool;
    __Array* array = __Array::create();
    __String* first = __String::create("first");
    __String* second = __String::create("second");
    array->addObject(first);
    array->addObject(second);
    array->addObject(nullptr); // ignored
    EXPECT_EQ(array->count(), 2);
    // One reference is still owed to the pool and the other is the array's. After removal the
    // pool's keeps the object readable.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(array->getObjectAtIndex(0), first);
    EXPECT_EQ(array->getObjectAtIndex(1), second);
    EXPECT_EQ(array->getObjectAtIndex(2), nullptr);
    EXPECT_EQ(array->getObjectAtIndex(-1), nullptr);
    EXPECT_EQ(array->getLastObject(), second);
    EXPECT_EQ(array->getIndexOfObject(second), 1);
    EXPECT_TRUE(array->containsObject(first));

    array->insertObject(__String::create("zeroth"), 0);
    EXPECT_EQ(textAt(array, 0), "zeroth");
    array->removeObjectAtIndex(0);
    array->removeObject(first);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(array->count(), 1);
    array->removeAllObjects();
    EXPECT_EQ(array->count(), 0);
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

TEST(__ArrayTest, CloneCopiesClonableElementsDeeplyAndLeavesOthersOut)
{
    AutoreleasePool pool;
    __Array* inner = __Array::create();
    inner->addObject(__String::create("inner"));
    __Array* array = __Array::create();
    array->addObject(__String::create("a"));
    auto* plain = new Plain();
    array->addObject(plain);
    // Leaves the array as the sole owner, as plain was never autoreleased.
    plain->release();
    array->addObject(inner);

    // Must exist before clone() runs, to catch the message about the skipped element.
    testing_support::LogCapture capture;
    __Array* copy = array->clone();
    ASSERT_EQ(copy->count(), 2);
    EXPECT_EQ(textAt(copy, 0), "a");
    EXPECT_NE(copy->getObjectAtIndex(0), array->getObjectAtIndex(0));
    // inner sits at index 2 in the source but at 1 in the copy, because the element before it was
    // dropped.
    auto* innerCopy = dynamic_cast<__Array*>(copy->getObjectAtIndex(1));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner);
    EXPECT_EQ(textAt(innerCopy, 0), "inner");
    EXPECT_TRUE(capture.contains("not Clonable"));
}
