/*
 * Runs real-time frames, keeping only the newest waiting request while a running frame is left to
 * finish.
 */
#include "isVRThreadRT.h"

#include "isVRRenderRequest.h"

#include <mutex>

namespace isImageSDK {

isVRThreadRT* isVRThreadRT::create()
{
    return new isVRThreadRT();
}

isVRThreadRT::isVRThreadRT()
{
    setThreadName("vrRealtime");
}

bool isVRThreadRT::addRequest(NSUI::NSThreadRequest* request)
{
    // Held through the base call, so clearing and adding are one step for other users of this
    // lock.
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    _pending.clear();
    if (auto* frame = dynamic_cast<isVRRenderRequest*>(request)) {
        frame->setMarked(true);
    }
    return NSThread::addRequest(request);
}

bool isVRThreadRT::isIdle()
{
    // Both locks are held together, so the two lists are judged at one moment.
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::lock_guard<std::recursive_mutex> finished(_finishedLock);
    return !isQuitting() && !isBusy() && _pending.empty() && _finished.empty();
}

void isVRThreadRT::run(NSUI::NSThreadRequest* request)
{
    if (auto* frame = dynamic_cast<isVRRenderRequest*>(request)) {
        // True: the image is kept even if the renderer was cancelled meanwhile.
        frame->render(true);
    }
}

} // namespace isImageSDK
