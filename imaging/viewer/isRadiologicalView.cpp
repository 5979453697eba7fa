/*
 * Chooses a view direction and an up vector from whichever two of anterior, superior and right are
 * found among the edges, else returns the fallback pair.
 */
#include "isRadiologicalView.h"

namespace isImageSDK {

using cocos2d::Vec3;

void radiologicalView(const Vec3 edges[4], const char* letters, const Vec3& fallbackView, const Vec3& fallbackUp,
                      Vec3& view, Vec3& up)
{
    const Vec3* anterior = nullptr;
    const Vec3* superior = nullptr;
    const Vec3* right = nullptr;
    for (int group = 0; group < 4; ++group) {
        // Each group is three characters long. As the edges include both directions of each axis,
        // an axis labelled P one way can still supply its A edge.
        switch (letters[group * 3]) {
        case 'A':
            anterior = &edges[group];
            break;
        case 'S':
            superior = &edges[group];
            break;
        case 'R':
            right = &edges[group];
            break;
        default:
            break;
        }
    }
    if (anterior != nullptr && right != nullptr) {
        // Operand order sets the sign: anterior (0, -1, 0) and right (-1, 0, 0) give view (0, 0,
        // -1).
        Vec3::cross(*anterior, *right, &view);
        up = *anterior;
    } else if (anterior != nullptr && superior != nullptr) {
        Vec3::cross(*superior, *anterior, &view);
        up = *superior;
    } else if (superior != nullptr && right != nullptr) {
        Vec3::cross(*superior, *right, &view);
        up = *superior;
    } else {
        view = fallbackView;
        up = fallbackUp;
    }
}

} // namespace isImageSDK
