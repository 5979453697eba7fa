// dcmLoadingThread: the background pixel loader of the series cache reader.
// Each request names one DICOM file; run() decodes its pixels through the
// DICOM library and hands them, still on the worker, to the reader's
// onPixelsLoaded. A file that cannot be decoded, or whose value count is not
// the slice's, is logged and never completes.
//
// The queue is ordered by slice index; prioritise() puts one file first and
// its neighbours after it, nearest first, alternating below and above, so
// that a pane asking for slice i gets i, then i-1, i+1, i-2, i+2, ...
//
// Owner: the isBinReader that made it with new; the reader ends it with
// NSThreadSafeDestroy::stopThreadAndWait and never deletes it (see NSThread).
// Threads: prioritise and the NSThread queue operations from any thread;
// run() on the worker, named "dcmLoading". Lock: prioritise takes only the
// queue lock.
#pragma once

#include "NSThread.h"

#include "dcmReader.h"

#include <cstdint>
#include <string>

namespace isImageSDK {

class dcmLoadingThread : public NSUI::NSThread
{
public:
    dcmLoadingThread();

    // Reorders the pending requests: the first one for path (its key and
    // full path) first, then its neighbours by slice index, nearest first,
    // lower before higher. Without such a request every pending request
    // follows in descending slice order.
    void prioritise(uint32_t fileKey, const std::string& path);

    // The pending requests' slice indices in queue order (tests).
    std::vector<int32_t> getPendingSliceIndices();

protected:
    ~dcmLoadingThread() override = default;

    void run(NSUI::NSThreadRequest* request) override;

private:
    dcmSDK::dcmReader _reader; // worker only
};

} // namespace isImageSDK
