// clipSegmentToBox: the part of the segment p0..p1 inside an axis-aligned box
// (min x, max x, min y, max y, min z, max z), as the box-clipping kernels
// use it. Entry and exit lie on the planes where the segment enters and
// leaves, and inside the box on the other axes; a segment that starts
// inside enters at its (clamped) start.
//
// Any thread: a pure function.
#pragma once

namespace isImageSDK {

// False when the segment misses the box.
bool clipSegmentToBox(const float p0[3], const float p1[3], const float box[6], float entry[3], float exit[3]);

} // namespace isImageSDK
