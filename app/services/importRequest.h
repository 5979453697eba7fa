// importRequest: one file for the import worker (its full path as the name),
// or, with an empty name, the marker that ends one import() call and carries
// that call's main-loop callback. The requests of one call share its result.
//
// Owner: made with new by importDcm and held by the worker's queues.
// Threads: filled on the main loop before queuing; the result is written by
// the worker and read by the callback on the main loop in the worker's
// completion of the marker, which comes after every file of the call.
#pragma once

#include "importResult.h"

#include "NSThreadRequest.h"

#include <functional>
#include <memory>
#include <string>

class importRequest : public NSUI::NSThreadRequest
{
public:
    using DoneCallback = std::function<void(const importResult&)>;

    importRequest(const std::string& path, std::shared_ptr<importResult> result, DoneCallback whenDone = nullptr);
    ~importRequest() override = default;

    bool isEndOfImport() const { return getName().empty(); }
    const DoneCallback& getWhenDone() const { return _whenDone; }
    importResult& getResult() const { return *_result; }

private:
    std::shared_ptr<importResult> _result;
    DoneCallback _whenDone;
};
