/*
 * Instantiates the cubic sampler for the voxel types its header declares extern.
 */
#include "CTriCubic.h"

namespace isImageSDK {

template class CTriCubic<unsigned char>;
template class CTriCubic<short>;
template class CTriCubic<unsigned short>;
template class CTriCubic<float>;

} // namespace isImageSDK
