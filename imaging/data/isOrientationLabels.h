// The orientation letters of image directions (R/L, A/P, S/I), for the edge
// letters of a pane and for choosing the plane a pair of volume axes spans,
// and the way back from world space to the patient's coordinates.
//
// Directions are in the data's world space; the posture and direction codes
// of the image data say how that space lies on the patient.
//
// The twelve characters come as four groups of three, in this order:
//   0-2 the row direction, 3-5 the column direction,
//   6-8 the opposite of the row, 9-11 the opposite of the column.
// (Not row, -row, column, -column: callers index the groups by these
// positions.) Each group holds the letters of its two dominant axes, larger
// component first; its third character, and any letter of a zero
// component, is '\0'.
//
// Pure function: any thread.
#pragma once

#include "math/Vec3.h"

namespace isImageSDK {

constexpr int kOrientationLabelCount = 12;

void getOrientationLabels(int posture, int direction, const cocos2d::Vec3& row, const cocos2d::Vec3& column,
                          char out[kOrientationLabelCount]);

// World space back to DICOM patient coordinates (x towards the patient's
// left, y posterior, z superior), in place: the inverse of the placement
// isDcmFileInfo::makeSliceToWorld gives a position for the same posture and
// direction codes. Like the reader, a direction it could not read (2, any
// posture) and a posture outside 0-3 (any direction) read as head first
// supine.
void applyPatientPosition(int posture, int direction, cocos2d::Vec3& point);

} // namespace isImageSDK
