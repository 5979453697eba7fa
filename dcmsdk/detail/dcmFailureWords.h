// dcmFailureWords: why a network task failed, in words for the person at the
// screen ("connection refused", "the node refused the called title X"). The
// log keeps DCMTK's own text; these words travel in the task's final message.
// Threads: any.
#pragma once

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/assoc.h"

#include <string>

namespace dcmSDK {

namespace dcmFailureWords {

// A refused association request, by the reason the node gave.
std::string ofRejection(const T_ASC_RejectParameters& reject, const std::string& callingAe,
                        const std::string& calledAe);
// Any other failure of a connection or an association.
std::string ofCondition(const OFCondition& status);

} // namespace dcmFailureWords

} // namespace dcmSDK
