// importRequest: one file for the import worker (its full path as the name),
// or, with an empty name, the marker that ends one import() call and carries
// that call's main-loop callback.
//
// Owner: made with new by importDcm and held by the worker's queues.
// Threads: filled on the main loop before queuing; the callback runs on the
// main loop in the worker's completion.
#pragma once

#include "NSThreadRequest.h"

#include <functional>
#include <string>

class importRequest : public NSUI::NSThreadRequest
{
public:
    using DoneCallback = std::function<void()>;

    explicit importRequest(const std::string& path, DoneCallback whenDone = nullptr);
    ~importRequest() override = default;

    bool isEndOfImport() const { return getName().empty(); }
    const DoneCallback& getWhenDone() const { return _whenDone; }

private:
    DoneCallback _whenDone;
};
