#include "isOrientationLabels.h"

#include "isDcmFileInfo.h"

#include <gtest/gtest.h>

#include <string>

using cocos2d::Vec3;
using isImageSDK::applyPatientPosition;
using isImageSDK::getOrientationLabels;
using isImageSDK::kOrientationLabelCount;

namespace {

// The four groups as "row|column|-row|-column", each group's letters up to
// its first empty character.
std::string groups(int posture, int direction, const Vec3& row, const Vec3& column)
{
    char out[kOrientationLabelCount];
    getOrientationLabels(posture, direction, row, column, out);
    std::string text;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            text += '|';
        }
        for (int i = 0; i < 3 && out[group * 3 + i] != '\0'; ++i) {
            text += out[group * 3 + i];
        }
    }
    return text;
}

struct LabelCase
{
    const char* what;
    int posture;
    int direction;
    Vec3 row;
    Vec3 column;
    const char* expected;
};

} // namespace

TEST(isOrientationLabelsTest, PostureDirectionTableDominanceAndTies)
{
    const LabelCase cases[] = {
        {"head first, posture 0: x L/R, y S/I", 0, 0, Vec3(1, 0, 0), Vec3(0, 1, 0), "L|S|R|I"},
        {"z is A/P; negative components take the second letter", 0, 0, Vec3(0, 0, -1), Vec3(-1, 0, 0), "P|R|A|L"},
        {"two leading letters, larger first", 0, 0, Vec3(0.6f, 0.8f, 0), Vec3(0, -0.3f, 0.95f), "SL|AI|IR|PS"},
        {"components below 1e-5 count as zero", 0, 0, Vec3(1, 5e-6f, 0), Vec3(0, 1, 0), "L|S|R|I"},
        {"head first, posture 1", 1, 0, Vec3(1, 0, 0), Vec3(0, 0, 1), "R|P|L|A"},
        {"head first, posture 2", 2, 0, Vec3(1, 0, 0), Vec3(0, 0, 1), "P|L|A|R"},
        {"head first, posture 3", 3, 0, Vec3(1, 0, 0), Vec3(0, 0, 1), "A|R|P|L"},
        {"direction 2 ignores the posture", 3, 2, Vec3(1, 0, 0), Vec3(0, 0, 1), "L|A|R|P"},
        {"feet first, posture 0", 0, 1, Vec3(1, 0, 0), Vec3(0, 1, 0), "R|I|L|S"},
        {"feet first, posture 1", 1, 1, Vec3(1, 0, 0), Vec3(0, 0, 1), "L|P|R|A"},
        {"feet first, posture 2", 2, 1, Vec3(1, 0, 0), Vec3(0, 0, 1), "A|L|P|R"},
        {"feet first, posture 3", 3, 1, Vec3(1, 0, 0), Vec3(0, 0, 1), "P|R|A|L"},
        // The column's x and y tie and its first letter repeats the row's:
        // its two letters (and their opposites) change places.
        {"tie against the row's letter", 0, 0, Vec3(1, 0, 0), Vec3(0.70710678f, 0.70710678f, 0), "L|SL|R|IR"},
        {"tie against the row's opposite", 0, 0, Vec3(-1, 0, 0), Vec3(0.70710678f, 0.70710678f, 0),
         "R|SL|L|IR"},
        {"a tie that does not repeat stays", 0, 0, Vec3(0, 0, 1), Vec3(0.70710678f, 0.70710678f, 0), "A|LS|P|RI"},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(groups(c.posture, c.direction, c.row, c.column), c.expected) << c.what;
    }
}

TEST(isOrientationLabelsTest, AZeroDirectionHasNoLetters)
{
    EXPECT_EQ(groups(0, 0, Vec3(0, 0, 0), Vec3(0, 1, 0)), "|S||I");
}

// Side labels read the patient's own axes: whatever posture and direction the
// reader placed a slice by, the way back gives the DICOM position again. An
// unknown direction (2, which the reader gives CT, PT and MR without Patient
// Position) and an unknown posture are placed head first supine, and must
// come back the same way, not through the feet-first column.
TEST(isOrientationLabelsTest, ApplyPatientPositionUndoesTheReadersPlacement)
{
    const double row[3] = {1.0, 0.0, 0.0};
    const double column[3] = {0.0, 1.0, 0.0};
    const double position[3] = {12.5, -30.25, 47.0};
    for (int direction : {0, 1, 2}) {
        for (int posture : {0, 1, 2, 3, 7, -1}) {
            SCOPED_TRACE("posture " + std::to_string(posture) + ", direction " + std::to_string(direction));
            const cocos2d::Mat4 m =
                isImageSDK::isDcmFileInfo::makeSliceToWorld(row, column, position, posture, direction);
            Vec3 back(m.m[12], m.m[13], m.m[14]);
            applyPatientPosition(posture, direction, back);
            EXPECT_NEAR(back.x, 12.5f, 1e-4f);
            EXPECT_NEAR(back.y, -30.25f, 1e-4f);
            EXPECT_NEAR(back.z, 47.0f, 1e-4f);
        }
    }
}

TEST(isOrientationLabelsTest, ApplyPatientPositionFollowsItsTable)
{
    struct Case
    {
        int posture;
        int direction;
        Vec3 expected; // for the world point (1, 2, 3)
    };
    const Case cases[] = {
        {0, 0, Vec3(1, -3, 2)},  {1, 0, Vec3(-1, 3, 2)},  {2, 0, Vec3(3, 1, 2)},   {3, 0, Vec3(-3, -1, 2)},
        {0, 1, Vec3(-1, -3, -2)}, {1, 1, Vec3(1, 3, -2)},  {2, 1, Vec3(3, -1, -2)}, {3, 1, Vec3(-3, 1, -2)},
        {0, 2, Vec3(1, -3, 2)},  {3, 2, Vec3(1, -3, 2)},  {9, 1, Vec3(1, -3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("posture " + std::to_string(c.posture) + ", direction " + std::to_string(c.direction));
        Vec3 point(1, 2, 3);
        applyPatientPosition(c.posture, c.direction, point);
        EXPECT_EQ(point, c.expected);
    }
}
