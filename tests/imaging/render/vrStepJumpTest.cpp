// The jump over many samples against the sample-by-sample walk it stands for,
// bit for bit.
#include "vrStepJump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace isImageSDK;

namespace {

void walkLiterally(float p[3], const float step[3], int64_t count)
{
    for (int64_t k = 0; k < count; ++k) {
        p[0] += step[0];
        p[1] += step[1];
        p[2] += step[2];
    }
}

TEST(vrStepJumpTest, AJumpLandsOnTheFloatsOfSingleSteps)
{
    // Starts anywhere in -600..600, steps of any size and sign (0 and -0,
    // powers of two that tie at half an ulp, steps that cross zero and the
    // binades at 1, 2, 4, ... 512), counts up to 3,000.
    std::mt19937 random(52);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int crossedBinades = 0;
    for (int n = 0; n < 30000; ++n) {
        float p[3];
        float step[3];
        for (int axis = 0; axis < 3; ++axis) {
            p[axis] = (unit(random) - 0.3f) * std::ldexp(1.0f, static_cast<int>(random() % 11));
            switch (random() % 7) {
            case 0: step[axis] = 0.0f; break;
            case 1: step[axis] = -0.0f; break;
            case 2: step[axis] = std::ldexp(1.0f, -static_cast<int>(random() % 20)); break; // exact, or ties
            case 3: step[axis] = -std::ldexp(3.0f, -static_cast<int>(random() % 24)); break;
            default: step[axis] = (unit(random) - 0.5f) * std::ldexp(1.0f, -static_cast<int>(random() % 8)); break;
            }
        }
        const int64_t count = random() % 3001;
        float expected[3] = {p[0], p[1], p[2]};
        walkLiterally(expected, step, count);
        float actual[3] = {p[0], p[1], p[2]};
        stepJump::advanceExactly(actual, step, count);
        ASSERT_EQ(std::memcmp(actual, expected, sizeof(actual)), 0)
            << "case " << n << ": (" << p[0] << ", " << p[1] << ", " << p[2] << ") step (" << step[0] << ", "
            << step[1] << ", " << step[2] << ") x " << count << ": got (" << actual[0] << ", " << actual[1] << ", "
            << actual[2] << ") want (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        crossedBinades += std::floor(std::log2(std::fabs(expected[0]) + 1e-30f)) !=
                          std::floor(std::log2(std::fabs(p[0]) + 1e-30f));
    }
    EXPECT_GT(crossedBinades, 1000) << "the cases must cross binades, where the increment changes";
}

TEST(vrStepJumpTest, NoStepsLeaveThePositionAlone)
{
    float p[3] = {1.5f, -2.25f, 0.0f};
    const float step[3] = {0.3f, 0.7f, -1.0f};
    stepJump::advanceExactly(p, step, 0);
    EXPECT_EQ(p[0], 1.5f);
    EXPECT_EQ(p[1], -2.25f);
    EXPECT_EQ(p[2], 0.0f);
}

} // namespace
