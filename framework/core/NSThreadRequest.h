// NSThreadRequest: one unit of work for an NSThread worker. Owners subclass it
// with the fields their work needs, make it with new, hand it to
// NSThread::addRequest and release their own reference.
//
// Threads: the owner fills name and request id on its thread before queuing;
// from then on the worker reads them and the main loop may read them. The
// cancel flag is written by the main loop (NSThread::cancelAllRequests) while
// the worker's run() polls it, so it is atomic.
#pragma once

#include "NSObject.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace NSUI {

class NSThreadRequest : public NSObject
{
public:
    static NSThreadRequest* create();

    // The request id starts as the low 32 bits of the current calendar time
    // in seconds, so two requests made in the same second share it until an
    // owner sets its own key.
    NSThreadRequest();
    ~NSThreadRequest() override = default;

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

    uint32_t getRequestId() const { return _requestId; }
    void setRequestId(uint32_t requestId) { _requestId = requestId; }

    // 1 once cancelAllRequests caught this request running; run() should
    // return early when it sees it.
    int getCancelled() const { return _cancelled.load(std::memory_order_acquire); }
    bool isCancelled() const { return getCancelled() != 0; }
    void setCancelled(int cancelled) { _cancelled.store(cancelled, std::memory_order_release); }

private:
    std::string _name;
    std::atomic<int> _cancelled{0};
    uint32_t _requestId;
};

} // namespace NSUI
