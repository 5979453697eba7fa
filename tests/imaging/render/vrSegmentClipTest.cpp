/*
 * Checks clipSegmentToBox on hand-worked segments: whether each meets the box and, if so, where it
 * enters and leaves. A second test gives it a box whose minima exceed its maxima, which every
 * segment must miss.
 */
#include "vrSegmentClip.h"

#include <gtest/gtest.h>

using isImageSDK::clipSegmentToBox;

namespace {

// Minimum and maximum of x, then y, then z; the sides differ so that swapped axes show.
const float kBox[6] = {0, 10, 0, 20, 0, 30};

struct Case
{
    const char* name;
    float p0[3];
    float p1[3];
    bool hits;
    float entry[3];
    float exit[3];
};

TEST(vrSegmentClipTest, Segments)
{
    // The diagonal enters a third of the way along and leaves at x = 10, two thirds along; the
    // corner miss passes y = 20 before reaching x = 0.
    const Case cases[] = {
        {"through along x", {-5, 5, 5}, {15, 5, 5}, true, {0, 5, 5}, {10, 5, 5}},
        {"backwards along z", {5, 5, 40}, {5, 5, -10}, true, {5, 5, 30}, {5, 5, 0}},
        {"starts inside", {2, 3, 4}, {2, 3, 100}, true, {2, 3, 4}, {2, 3, 30}},
        {"diagonal", {-10, -10, 15}, {20, 20, 15}, true, {0, 0, 15}, {10, 10, 15}},
        {"passes beside", {-5, 25, 5}, {15, 25, 5}, false, {}, {}},
        {"ends before", {-10, 5, 5}, {-1, 5, 5}, false, {}, {}},
        {"misses a corner", {-5, 18, 5}, {5, 28, 5}, false, {}, {}},
    };
    for (const Case& c : cases) {
        float entry[3];
        float exit[3];
        // A wrong answer ends the test here, before unset points could be compared.
        ASSERT_EQ(clipSegmentToBox(c.p0, c.p1, kBox, entry, exit), c.hits) << c.name;
        if (!c.hits) {
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(entry[a], c.entry[a], 1e-4f) << c.name << " entry axis " << a;
            EXPECT_NEAR(exit[a], c.exit[a], 1e-4f) << c.name << " exit axis " << a;
        }
    }
}

TEST(vrSegmentClipTest, AnInvertedBoxIsMissedFromEverySide)
{
    // The box a space-leaping grid reports when no block reaches its threshold.
    const float inverted[6] = {39996, -39993, 39996, -39993, 39996, -39993};
    const float origins[][3] = {{0, 0, 0}, {50, 50, 50}, {-100, 7, 3}};
    const float directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0.6f, 0.8f, 0}, {0, 0, -1}};
    for (const auto& o : origins) {
        for (const auto& d : directions) {
            // Long enough to pass 39996 or -39993, so no miss comes from falling short.
            const float far[3] = {o[0] + 100000 * d[0], o[1] + 100000 * d[1], o[2] + 100000 * d[2]};
            float entry[3];
            float exit[3];
            EXPECT_FALSE(clipSegmentToBox(o, far, inverted, entry, exit));
        }
    }
}

} // namespace
