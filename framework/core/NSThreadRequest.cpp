/*
 * Builds requests; create() returns an autoreleased one, so a caller that keeps it past the pool's
 * next drain must retain it.
 */
#include "NSThreadRequest.h"

#include <ctime>

namespace NSUI {

NSThreadRequest* NSThreadRequest::create()
{
    auto* request = new NSThreadRequest();
    if (!request->init()) {
        delete request;
        return nullptr;
    }
    request->autorelease();
    return request;
}

NSThreadRequest::NSThreadRequest()
    : _requestId(static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) & 0xffffffffu))
{
}

} // namespace NSUI
