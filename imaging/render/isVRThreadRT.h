// isVRThreadRT: the real-time volume render thread. Only the newest view is
// worth rendering: a new request drops every pending one first.
//
// Owner: the volume actor, which stops it (stopThreadAndWait) before the
// renderer it drives goes; the worker then deletes it. Requests are queued on
// the main loop and finished ones come back there.
#pragma once

#include "NSThread.h"

namespace isImageSDK {

class isVRThreadRT : public NSUI::NSThread
{
public:
    static isVRThreadRT* create();

    bool addRequest(NSUI::NSThreadRequest* request) override;
    // Not stopping, nothing pending, nothing finished, nothing running.
    bool isIdle();

protected:
    isVRThreadRT();
    ~isVRThreadRT() override = default;
    void run(NSUI::NSThreadRequest* request) override;
};

} // namespace isImageSDK
