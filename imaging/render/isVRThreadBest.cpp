/*
 * Runs best-quality frames one view at a time, dropping older requests whenever a new one arrives.
 */
#include "isVRThreadBest.h"

#include "isVRRenderRequest.h"

namespace isImageSDK {

isVRThreadBest* isVRThreadBest::create()
{
    return new isVRThreadBest();
}

isVRThreadBest::isVRThreadBest()
{
    setThreadName("vrBest");
}

bool isVRThreadBest::addRequest(NSUI::NSThreadRequest* request)
{
    // Must come before the queueing, or the new request would be cancelled too.
    cancelAllRequests();
    if (auto* frame = dynamic_cast<isVRRenderRequest*>(request)) {
        frame->setMarked(true);
    }
    return NSThread::addRequest(request);
}

void isVRThreadBest::run(NSUI::NSThreadRequest* request)
{
    if (auto* frame = dynamic_cast<isVRRenderRequest*>(request)) {
        // False: a frame the renderer cancelled yields no image.
        frame->render(false);
    }
}

} // namespace isImageSDK
