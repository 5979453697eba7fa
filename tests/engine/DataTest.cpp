/*
 * Checks who owns the bytes of a Data object as it is copied, moved, filled and emptied. Copies
 * get a block of their own, while moves, fastSet and takeBuffer pass the same block along, which
 * the tests prove by comparing addresses.
 */
#include "base/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

using namespace cocos2d;

namespace {

// The zero in second place would cut the data short if it were treated as a string.
const unsigned char kBytes[] = {0x10, 0x00, 0x32, 0xff, 0x54};

// Size and null are tested before memcmp, so it does not read past a shorter buffer, and a null
// Data does not match.
bool holds(const Data& data, const unsigned char* bytes, ssize_t size)
{
    return data.getSize() == size && data.getBytes() != nullptr && std::memcmp(data.getBytes(), bytes, size) == 0;
}

} // namespace

TEST(DataTest, CopyDuplicatesAndMoveHandsOver)
{
    Data original;
    EXPECT_TRUE(original.isNull());
    original.copy(kBytes, sizeof(kBytes));
    ASSERT_TRUE(holds(original, kBytes, sizeof(kBytes)));

    Data copy(original);
    EXPECT_NE(copy.getBytes(), original.getBytes());
    EXPECT_TRUE(holds(copy, kBytes, sizeof(kBytes)));

    // The address is saved before the move, because the original gives it up.
    unsigned char* block = original.getBytes();
    Data moved(std::move(original));
    EXPECT_EQ(moved.getBytes(), block);
    EXPECT_TRUE(original.isNull()); // NOLINT: moved-from state is defined

    copy = moved;
    EXPECT_TRUE(holds(copy, kBytes, sizeof(kBytes)));
    copy = copy; // self-assignment keeps the bytes
    EXPECT_TRUE(holds(copy, kBytes, sizeof(kBytes)));
}

TEST(DataTest, CopyFromItsOwnBufferIsSafe)
{
    Data data;
    data.copy(kBytes, sizeof(kBytes));
    data.copy(data.getBytes() + 2, 3); // the source is freed only after copying
    const unsigned char tail[] = {0x32, 0xff, 0x54};
    EXPECT_TRUE(holds(data, tail, 3));
}

TEST(DataTest, FastSetTakesOwnershipAndTakeBufferGivesItBack)
{
    // The block comes from malloc and is released with std::free below, once takeBuffer has
    // returned ownership to the caller.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(kBytes)));
    std::memcpy(block, kBytes, sizeof(kBytes));
    Data data;
    data.fastSet(block, sizeof(kBytes));
    EXPECT_EQ(data.getBytes(), block);

    ssize_t size = 0;
    unsigned char* taken = data.takeBuffer(&size);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(size, static_cast<ssize_t>(sizeof(kBytes)));
    EXPECT_TRUE(data.isNull());
    std::free(taken);

    // A null source with a size and a valid source with size 0 both leave the object null.
    data.copy(nullptr, 10);
    EXPECT_TRUE(data.isNull());
    data.copy(kBytes, 0);
    EXPECT_TRUE(data.isNull());
    data.copy(kBytes, 2);
    data.clear();
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getSize(), 0);
}
