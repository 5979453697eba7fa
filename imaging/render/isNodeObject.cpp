/*
 * Gives the marker base its virtual method, which answers zero.
 */
#include "isNodeObject.h"

namespace isImageSDK {

int isNodeObject::nodeObjectTag() const
{
    return 0;
}

} // namespace isImageSDK
