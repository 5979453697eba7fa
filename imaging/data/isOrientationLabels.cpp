#include "isOrientationLabels.h"

#include "isImageTypes.h"

#include <cmath>
#include <utility>

namespace isImageSDK {

namespace {

constexpr float kZero = 1e-5f;

// Positive and negative letter of the world x, y and z axes.
struct AxisLetters
{
    char letters[3][2];
};

AxisLetters lettersFor(int posture, int direction)
{
    const bool headFirst = direction == 0 || direction == 2;
    if (direction == 2 || posture < 1 || posture > 3) {
        posture = 0;
    }
    if (headFirst) {
        switch (posture) {
        case 1: return {{{'R', 'L'}, {'S', 'I'}, {'P', 'A'}}};
        case 2: return {{{'P', 'A'}, {'S', 'I'}, {'L', 'R'}}};
        case 3: return {{{'A', 'P'}, {'S', 'I'}, {'R', 'L'}}};
        default: return {{{'L', 'R'}, {'S', 'I'}, {'A', 'P'}}};
        }
    }
    switch (posture) {
    case 1: return {{{'L', 'R'}, {'I', 'S'}, {'P', 'A'}}};
    case 2: return {{{'A', 'P'}, {'I', 'S'}, {'L', 'R'}}};
    case 3: return {{{'P', 'A'}, {'I', 'S'}, {'R', 'L'}}};
    default: return {{{'R', 'L'}, {'I', 'S'}, {'A', 'P'}}};
    }
}

// Writes the letters of v's ranked axes to out[0..2] and their opposites to
// opposite[0..2]; the magnitudes in rank order to ranked.
void letterDirection(const AxisLetters& table, const cocos2d::Vec3& v, char* out, char* opposite, float ranked[3])
{
    float c[3] = {v.x, v.y, v.z};
    int order[3] = {0, 1, 2};
    for (float& value : c) {
        if (std::fabs(value) < kZero) {
            value = 0.0f;
        }
    }
    // Stable: ties keep x, y, z.
    for (int i = 1; i < 3; ++i) {
        for (int j = i; j > 0 && std::fabs(c[order[j]]) > std::fabs(c[order[j - 1]]); --j) {
            std::swap(order[j], order[j - 1]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int axis = order[i];
        ranked[i] = std::fabs(c[axis]);
        out[i] = c[axis] > 0.0f ? table.letters[axis][0] : (c[axis] < 0.0f ? table.letters[axis][1] : '\0');
        opposite[i] = c[axis] > 0.0f ? table.letters[axis][1] : (c[axis] < 0.0f ? table.letters[axis][0] : '\0');
    }
}

} // namespace

void getOrientationLabels(int posture, int direction, const cocos2d::Vec3& row, const cocos2d::Vec3& column,
                          char out[kOrientationLabelCount])
{
    const AxisLetters table = lettersFor(posture, direction);
    float rowRanked[3];
    float columnRanked[3];
    letterDirection(table, row, out + 0, out + 6, rowRanked);
    letterDirection(table, column, out + 3, out + 9, columnRanked);
    // A column at 45 degrees between two axes: prefer the letter that does not
    // repeat the row's, so the four edges name four different directions.
    const bool tie = columnRanked[0] - columnRanked[1] < kZero;
    if (tie && (out[3] == out[0] || out[3] == out[6])) {
        std::swap(out[3], out[4]);
        std::swap(out[9], out[10]);
    }
    out[2] = out[5] = out[8] = out[11] = '\0';
}

void applyPatientPosition(int posture, int direction, cocos2d::Vec3& point)
{
    const float x = point.x;
    const float y = point.y;
    const float z = point.z;
    const bool knownPosture = posture >= IS_POSTURE_SUPINE && posture <= IS_POSTURE_DECUBITUS_LEFT;
    // The reader places an unknown posture, and any posture of a direction
    // it could not read (2), head first supine; their way back is the same.
    if (direction == IS_DIRECTION_FEET_FIRST && knownPosture) {
        switch (posture) {
        case IS_POSTURE_PRONE: point.set(x, z, -y); return;
        case IS_POSTURE_DECUBITUS_RIGHT: point.set(z, -x, -y); return;
        case IS_POSTURE_DECUBITUS_LEFT: point.set(-z, x, -y); return;
        default: point.set(-x, -z, -y); return;
        }
    }
    if (direction != IS_DIRECTION_HEAD_FIRST) {
        posture = IS_POSTURE_SUPINE;
    }
    switch (knownPosture ? posture : IS_POSTURE_SUPINE) {
    case IS_POSTURE_PRONE: point.set(-x, z, y); return;
    case IS_POSTURE_DECUBITUS_RIGHT: point.set(z, x, y); return;
    case IS_POSTURE_DECUBITUS_LEFT: point.set(-z, -x, y); return;
    default: point.set(x, -z, y); return;
    }
}

} // namespace isImageSDK
