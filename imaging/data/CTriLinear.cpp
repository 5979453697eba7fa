/*
 * Instantiates the linear sampler for the voxel types its header declares extern.
 */
#include "CTriLinear.h"

namespace isImageSDK {

template class CTriLinear<unsigned char>;
template class CTriLinear<short>;
template class CTriLinear<unsigned short>;
template class CTriLinear<float>;

} // namespace isImageSDK
