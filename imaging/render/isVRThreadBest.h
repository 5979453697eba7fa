// isVRThreadBest: the best-quality volume render thread. A new request
// replaces everything (pending, finished and running), since a new view makes
// any older best image useless.
//
// Owner: the volume actor, which stops it (stopThreadAndWait) before the
// renderer it drives goes; the worker then deletes it. Requests are queued on
// the main loop and finished ones come back there.
#pragma once

#include "NSThread.h"

namespace isImageSDK {

class isVRThreadBest : public NSUI::NSThread
{
public:
    static isVRThreadBest* create();

    bool addRequest(NSUI::NSThreadRequest* request) override;

protected:
    isVRThreadBest();
    ~isVRThreadBest() override = default;
    void run(NSUI::NSThreadRequest* request) override;
};

} // namespace isImageSDK
