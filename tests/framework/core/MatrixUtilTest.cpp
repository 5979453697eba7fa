#include "MatrixUtil.h"

#include <gtest/gtest.h>

using namespace NSUI;

TEST(MatrixUtilTest, ArrayIsReadRowByRow)
{
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const cocos2d::Mat4 matrix = floatArrayToMat4(values);
    // The engine keeps columns: m[column * 4 + row].
    const float columnMajor[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrix.m[i], columnMajor[i]) << "element " << i;
    }
    // The translation of a row-major transform ends up where the engine reads it.
    const float translation[16] = {1, 0, 0, 7, 0, 1, 0, -8, 0, 0, 1, 9, 0, 0, 0, 1};
    const cocos2d::Mat4 moved = floatArrayToMat4(translation);
    EXPECT_EQ(moved.m[12], 7);
    EXPECT_EQ(moved.m[13], -8);
    EXPECT_EQ(moved.m[14], 9);
}
