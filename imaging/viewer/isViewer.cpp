#include "isViewer.h"

namespace isImageSDK {

// Out of line: the interface's type information lives in this library.
isViewer::~isViewer() = default;

} // namespace isImageSDK
