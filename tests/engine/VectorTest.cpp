/*
 * Follows reference counts to check that Vector holds one reference per slot and gives it back
 * when the slot is erased, replaced, cleared or destroyed. Items report their tag to a shared set
 * when they die, so a test can see both the count of a living item and the death of one that is
 * gone. Each test starts with three items holding their creation reference and calls handOver to
 * drop it, after which only vectors keep them alive.
 */
#include "base/Ref.h"
#include "base/Vector.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace cocos2d;

namespace {

// Shared by the tests and filled from Item's destructor. Being a set, it tells which tags have
// died, not how often.
std::set<int> s_destroyedTags;

class Item : public Ref
{
public:
    explicit Item(int tag) : _tag(tag) {}
    ~Item() override { s_destroyedTags.insert(_tag); }
    int tag() const { return _tag; }

    // Lets an item own a vector, so that a vector can be destroyed by releasing an element of
    // another one.
    Vector<Item*> children;

private:
    int _tag;
};

// Three items whose only reference, after setUp, is the one each test takes
// through the vector (the fixture keeps none).
class VectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The set outlives each fixture, so tags from an earlier test must go before new items are
        // made.
        s_destroyedTags.clear();
        a = new Item(1);
        b = new Item(2);
        c = new Item(3);
    }
    // Drops the creation reference, leaving the vector's.
    void handOver()
    {
        // An item that no vector holds dies here, so its pointer must not be dereferenced
        // afterwards.
        a->release();
        b->release();
        c->release();
    }

    Item* a = nullptr;
    Item* b = nullptr;
    Item* c = nullptr;
};

} // namespace

TEST_F(VectorTest, InsertRetainsAndEraseReleases)
{
    {
        Vector<Item*> items;
        items.pushBack(a);
        items.pushBack(c);
        items.insert(1, b);
        // One reference from new and one from the vector.
        EXPECT_EQ(a->getReferenceCount(), 2u);
        EXPECT_EQ(b->getReferenceCount(), 2u);
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items.at(0), a);
        EXPECT_EQ(items.at(1), b);
        EXPECT_EQ(items.at(2), c);
        handOver();

        // The vector had the last reference, so b is destroyed at once. Below, b serves only as an
        // address to look for.
        items.eraseObject(b);
        EXPECT_EQ(s_destroyedTags, std::set<int>({2}));
        EXPECT_EQ(items.size(), 2);
        EXPECT_EQ(items.getIndex(b), -1);

        items.erase(0);
        EXPECT_EQ(s_destroyedTags, std::set<int>({1, 2}));
        EXPECT_EQ(items.front(), c);
        EXPECT_EQ(items.back(), c);
    }
    // Destruction releases what is left.
    EXPECT_EQ(s_destroyedTags, std::set<int>({1, 2, 3}));
}

TEST_F(VectorTest, ClearReleasesEveryElementOnce)
{
    Vector<Item*> items;
    items.pushBack(a);
    items.pushBack(a); // twice: two references
    items.pushBack(b);
    EXPECT_EQ(a->getReferenceCount(), 3u);
    items.clear();
    EXPECT_TRUE(items.empty());
    // 3 references less the 2 slots leaves the creation reference. Releasing just once for the
    // repeated item would leave 2.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_TRUE(s_destroyedTags.empty());
    handOver();
}

TEST_F(VectorTest, EraseObjectRemovesFirstOrAllOccurrences)
{
    Vector<Item*> items;
    items.pushBack(a);
    items.pushBack(b);
    items.pushBack(a);
    items.pushBack(c);
    items.pushBack(a);
    items.eraseObject(a);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0), b);
    // Creation plus the two slots left. Without the second argument only the first occurrence
    // goes, which is why b has moved to index 0.
    EXPECT_EQ(a->getReferenceCount(), 3u);
    items.eraseObject(a, true);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0), b);
    EXPECT_EQ(items.at(1), c);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // Erasing an absent object changes nothing.
    items.eraseObject(a);
    EXPECT_EQ(items.size(), 2);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    handOver();
}

TEST_F(VectorTest, EraseByIteratorAndRangeReturnsTheFollowingElement)
{
    Vector<Item*> items{a, b, c};
    handOver();
    auto next = items.erase(items.begin());
    EXPECT_EQ(*next, b);
    EXPECT_EQ(s_destroyedTags, std::set<int>({1}));
    // An empty remainder has no following element, so the returned iterator equals the new end().
    next = items.erase(items.begin(), items.end());
    EXPECT_EQ(next, items.end());
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(s_destroyedTags, std::set<int>({1, 2, 3}));
}

TEST_F(VectorTest, CopyRetainsAgainAndMoveHandsReferencesOver)
{
    Vector<Item*> original{a, b};
    {
        Vector<Item*> copy(original);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        Vector<Item*> moved(std::move(copy));
        // Creation, original and one more slot: the move passes copy's reference to moved without
        // a retain or release.
        EXPECT_EQ(a->getReferenceCount(), 3u);
        EXPECT_TRUE(copy.empty()); // NOLINT: moved-from state is defined
        EXPECT_EQ(moved.size(), 2);
    }
    EXPECT_EQ(a->getReferenceCount(), 2u);

    Vector<Item*> assigned{c};
    // Drops c to its creation reference, and a and b gain one each: creation, original and
    // assigned make 3.
    assigned = original;
    EXPECT_EQ(c->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 3u);
    assigned = assigned; // self-assignment keeps the counts
    EXPECT_EQ(b->getReferenceCount(), 3u);
    // The old contents of assigned are released and original's references are taken over, so b
    // goes from 3 to 2.
    assigned = std::move(original);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    EXPECT_TRUE(original.empty()); // NOLINT
    handOver();
    // c is in no vector by now, so it dies in handOver, while a and b live on in assigned.
    EXPECT_EQ(s_destroyedTags, std::set<int>({3}));
}

TEST_F(VectorTest, AssigningFromAVectorOwnedByAnOldElementIsSafe)
{
    // v = holder->children, where holder lives only in v: releasing v's old
    // contents destroys holder and the vector being copied (ASan sees a read
    // after that).
    auto* holder = new Item(4);
    holder->children.pushBack(a);
    holder->children.pushBack(b);
    Vector<Item*> v{holder};
    holder->release();
    handOver();
    // c already died in handOver, which explains tag 3. The assignment must secure a and b before
    // it releases holder, whose death also drops the references in children. What remains is v's
    // single reference to each.
    v = holder->children;
    EXPECT_EQ(s_destroyedTags, std::set<int>({3, 4}));
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v.at(0), a);
    EXPECT_EQ(a->getReferenceCount(), 1u);
}

TEST_F(VectorTest, ReplacePopBackAndSwap)
{
    Vector<Item*> items{a, b};
    items.replace(1, c);
    EXPECT_EQ(items.at(1), c);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(c->getReferenceCount(), 2u);
    // Swapping works by object and, below, by index. Neither form may change a count.
    items.swap(a, c);
    EXPECT_EQ(items.at(0), c);
    EXPECT_EQ(items.at(1), a);
    items.swap(0, 1);
    EXPECT_EQ(items.at(0), a);
    items.popBack();
    EXPECT_EQ(c->getReferenceCount(), 1u);
    EXPECT_EQ(items.size(), 1);
    handOver();
    // b lost its slot to replace and c lost its slot to popBack, so only a survives handOver.
    EXPECT_EQ(s_destroyedTags, std::set<int>({2, 3}));
}

TEST_F(VectorTest, LookupsOnEmptyAndFilledVectors)
{
    Vector<Item*> items;
    EXPECT_EQ(items.front(), nullptr);
    EXPECT_EQ(items.back(), nullptr);
    EXPECT_FALSE(items.contains(a));
    EXPECT_EQ(items.getIndex(a), -1);
    items.reserve(8);
    EXPECT_GE(items.capacity(), 8);
    items.pushBack(b);
    items.pushBack(a);
    EXPECT_TRUE(items.contains(a));
    EXPECT_FALSE(items.contains(c));
    EXPECT_EQ(items.getIndex(a), 1);
    EXPECT_EQ(*items.find(b), b);
    int tagSum = 0;
    for (Item* item : items) {
        // Appends each tag as a decimal digit, so order matters: tags 2 then 1 give 21, the
        // reverse would give 12.
        tagSum = tagSum * 10 + item->tag();
    }
    EXPECT_EQ(tagSum, 21); // iteration in order
    items.reverse();
    EXPECT_EQ(items.front(), a);
    handOver();
}

TEST_F(VectorTest, PushBackOfItselfDoublesTheContents)
{
    Vector<Item*> items{a, b};
    // The source grows while it is being read, so an implementation must not rely on iterators or
    // an end that the growth changes.
    items.pushBack(items);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(2), a);
    EXPECT_EQ(items.at(3), b);
    EXPECT_EQ(a->getReferenceCount(), 3u);
    handOver();
}
