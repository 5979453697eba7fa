// The radiological viewing rule shared by the image pane and the volume
// viewer: from the four directions of a view's edges and the patient letters
// of those edges, the direction to look along and the screen's up vector.
// A plane showing A and R is seen from the feet with anterior up (axial); one
// showing S and A from the patient's left, one showing S and R from the front,
// both with superior up; so the patient's left is on the viewer's right.
// Without two usable letters the fallback pair is returned. Nothing is
// normalised here. Threads: any (pure).
#pragma once

#include "math/Vec3.h"

namespace isImageSDK {

// edges: +u, +v, -u, -v; letters: getOrientationLabels' groups in that order
// (the first character of each group names its direction).
void radiologicalView(const cocos2d::Vec3 edges[4], const char* letters, const cocos2d::Vec3& fallbackView,
                      const cocos2d::Vec3& fallbackUp, cocos2d::Vec3& view, cocos2d::Vec3& up);

} // namespace isImageSDK
