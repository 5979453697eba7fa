// The samplers of the ray caster: the voxel value at a position (voxel
// units) of the caster's volume, read in the volume's own pixel type. Every
// read stays inside the voxel buffer: positions on or past the last row,
// column or slice read the last voxel, positions before the first the first.
//
// Any thread: pure functions over read-only data.
#pragma once

#include "vrSampleVolume.h"
#include "vrTransferTable.h"

#include <cstdint>

namespace isImageSDK {

// The voxel at the truncated position, as int16 (see vrVoxel.h).
int16_t sampleNearest(float x, float y, float z, const vrSampleVolume& volume);
// The eight neighbours weighted from the 50^3 weight table, truncated to int16.
int16_t sampleTrilinear(float x, float y, float z, const vrSampleVolume& volume);
// The same weighted sum, kept as float.
float sampleTrilinearFloat(float x, float y, float z, const vrSampleVolume& volume);
// The eight neighbours classified through a mode 0 table, then weighted
// (see sampling::classified): the opacity, and the colour times opacity.
vrTransferEntry sampleClassified(float x, float y, float z, const vrSampleVolume& volume,
                                 const vrTransferEntry* table);

} // namespace isImageSDK
