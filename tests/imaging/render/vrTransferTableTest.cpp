/*
 * Checks how 256 control points of opacity and colour become a 256 by 256 table of segment means,
 * indexed f * 256 + b. Each test starts from a fresh table; setColors replaces the colours and
 * marks it dirty, and build then has to run before the means are read. Values stay on the 0 to 255
 * byte scale.
 */
#include "vrTransferTable.h"

#include <gtest/gtest.h>

#include <vector>

using isImageSDK::vrTransferEntry;
using isImageSDK::vrTransferTable;

namespace {

void expectEntry(const vrTransferEntry& e, float alpha, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(e.alpha, alpha);
    EXPECT_FLOAT_EQ(e.r, r);
    EXPECT_FLOAT_EQ(e.g, g);
    EXPECT_FLOAT_EQ(e.b, b);
}

TEST(vrTransferTableTest, StartsAsAGreyRamp)
{
    vrTransferTable table;
    expectEntry(table.getControlPoints()[0], 0, 0, 0, 0);
    expectEntry(table.getControlPoints()[200], 200, 200, 200, 200);
    EXPECT_TRUE(table.isDirty());
    EXPECT_EQ(table.getMethod(), 0);
}

TEST(vrTransferTableTest, ColoursComeFromTheTableAndOpacityStaysTheRamp)
{
    std::vector<unsigned char> rgb(768);
    // Red falls, green climbs and blue stays flat, so swapped channels would show.
    for (int i = 0; i < 256; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(255 - i);
        rgb[3 * i + 1] = static_cast<unsigned char>(i);
        rgb[3 * i + 2] = 7;
    }
    vrTransferTable table;
    table.setColors(rgb.data());
    expectEntry(table.getControlPoints()[10], 10, 245, 10, 7);
    table.build();
    const vrTransferEntry* pre = table.getPreintegrated();
    // Entry (f, f) is control point f; (f, b) is the mean over the segment.
    expectEntry(pre[10 * 256 + 10], 10, 245, 10, 7);
    // Green runs from 10 to 20, so its plain mean is 15; weighting by opacity would pull it above
    // that.
    expectEntry(pre[10 * 256 + 20], 15, 240, 15, 7);
    // Swapping the ends of a segment must not change its mean.
    for (int f = 0; f < 256; f += 17) {
        for (int b = 0; b < 256; b += 13) {
            const vrTransferEntry& fb = pre[f * 256 + b];
            const vrTransferEntry& bf = pre[b * 256 + f];
            EXPECT_FLOAT_EQ(fb.alpha, bf.alpha);
            EXPECT_FLOAT_EQ(fb.r, bf.r);
        }
    }
}

TEST(vrTransferTableTest, BlackColoursKeepTheOpacityMean)
{
    const std::vector<unsigned char> black(768, 0);
    vrTransferTable table;
    table.setColors(black.data());
    table.build();
    expectEntry(table.getPreintegrated()[10 * 256 + 20], 15, 0, 0, 0);
}

TEST(vrTransferTableTest, RebuildsOnlyAfterAColourChange)
{
    std::vector<unsigned char> rgb(768, 100);
    vrTransferTable table;
    table.setColors(rgb.data());
    table.build();
    EXPECT_FALSE(table.isDirty());
    table.build();
    EXPECT_FALSE(table.isDirty());
    rgb[3 * 50] = 0;
    table.setColors(rgb.data());
    EXPECT_TRUE(table.isDirty());
    table.build();
    // An entry with equal ends is the control point itself, so a stale table would still give 100
    // here.
    EXPECT_FLOAT_EQ(table.getPreintegrated()[50 * 256 + 50].r, 0.0f);
}

} // namespace
