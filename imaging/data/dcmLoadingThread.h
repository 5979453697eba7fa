// dcmLoadingThread: the background pixel loader of the series cache reader.
// Each request names one DICOM file; it is decoded through the DICOM library
// and handed, still on the worker that decoded it, to the reader's
// onPixelsLoaded. A file that cannot be decoded, or whose value count is not
// the slice's, is logged and never completes. A request that points into the
// series' pixel file is handed to the reader's readFromPixelFile instead, and
// decoded only when the reader could not read it there.
//
// The queue is ordered by slice index; prioritise() puts one file first and
// its neighbours after it, nearest first, alternating below and above, so
// that a pane asking for slice i gets i, then i-1, i+1, i-2, i+2, ...
//
// Workers: the NSThread worker ("dcmLoading") and up to kMaxWorkers - 1
// helpers ("dcmLoading1".."dcmLoading3") take requests from the one queue,
// front first, each with a DICOM reader of its own; so the next file started
// is always the queue's first. cancelAllRequests and stop also flag the
// requests the helpers hold. The helpers start with the first request and are joined
// when the loader is destroyed (on its NSThread worker, after stop).
//
// Owner: the isBinReader that made it with new; the reader ends it with
// NSThreadSafeDestroy::stopThreadAndWait and never deletes it (see NSThread).
// Threads: prioritise and the NSThread queue operations from any thread;
// decode() on the workers. Lock: prioritise takes only the queue lock;
// _inFlight is guarded by the queue lock; _helperWakeMutex comes after it.
#pragma once

#include "NSThread.h"

#include "dcmReader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace isImageSDK {

class loadingRequest;

class dcmLoadingThread : public NSUI::NSThread
{
public:
    static constexpr int kMaxWorkers = 4;

    // workerCount is held to 1..kMaxWorkers; 0 takes defaultWorkerCount().
    explicit dcmLoadingThread(int workerCount = 0);

    // One worker a core beyond the one the main loop needs, at most kMaxWorkers.
    static int defaultWorkerCount();
    int getWorkerCount() const { return _workerCount; }

    // Queues the request and starts the helpers with the first one.
    bool addRequest(NSUI::NSThreadRequest* request) override;

    // Reorders the pending requests: the first one for path (its key and
    // full path) first, then its neighbours by slice index, nearest first,
    // lower before higher. Without such a request every pending request
    // follows in descending slice order.
    void prioritise(uint32_t fileKey, const std::string& path);
    // Positions 0..count-1 from first outwards, nearest first, lower before
    // higher: first, first-1, first+1, first-2, ... (first < count).
    static std::vector<size_t> nearestFirst(size_t count, size_t first);

    // Whether files of the plain uncompressed form are read straight into
    // their slices (dcmSDK::dcmNativePixels) rather than through the DICOM
    // library's decoding; on by default. The bytes are the same either way.
    void setReadsStraightFromFiles(bool straight) { _readsStraight.store(straight, std::memory_order_relaxed); }
    // Slices filled by a straight read so far (tests).
    int getStraightReadCount() const { return _straightReads.load(std::memory_order_relaxed); }

    // The pending requests' slice indices in queue order (tests).
    std::vector<int32_t> getPendingSliceIndices();

protected:
    // Stops and joins the helpers.
    ~dcmLoadingThread() override;

    void run(NSUI::NSThreadRequest* request) override;
    // Cancelling or stopping also flags the requests the helpers decode.
    void dropQueuedAndFlagCurrent() override;
    // The work of one request on any worker, with that worker's reader.
    virtual void decode(loadingRequest* request, dcmSDK::dcmReader& reader);

private:
    void helperLoop(int number);
    // Blocks until a request is pending (it is then taken and held in
    // _inFlight) or the helpers are told to stop (null).
    loadingRequest* takeForHelper();
    void wakeHelpers(bool all);
    // The straight read of decode: true when the request is done with (read,
    // or found nothing to fill), false when the file must be decoded.
    bool readStraight(loadingRequest* loading);

    const int _workerCount;
    std::atomic<bool> _readsStraight{true};
    std::atomic<int> _straightReads{0};
    dcmSDK::dcmReader _reader; // the NSThread worker's
    std::vector<std::thread> _helpers; // started and joined under _queueLock's rules above
    std::vector<loadingRequest*> _inFlight; // guarded by _queueLock: what the helpers decode, each retained
    bool _helpersStopping = false; // guarded by _queueLock
    std::mutex _helperWakeMutex; // pairs with _helperWake only
    std::condition_variable _helperWake;
};

} // namespace isImageSDK
