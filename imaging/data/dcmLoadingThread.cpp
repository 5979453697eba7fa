/*
 * Decodes queued slice requests on the base thread and on helper threads that share its queue, and
 * hands the pixels to each request's owner. A helper moves a request from _pending to _inFlight
 * under _queueLock, decodes it with the lock released, then takes it out again, so cancelling can
 * still reach it. Both kinds of worker go through decode(), each with its own reader. Where both
 * mutexes are needed, _queueLock is taken before _helperWakeMutex.
 */
#include "dcmLoadingThread.h"

#include "isBinReader.h"
#include "loadingRequest.h"

#include "dcmNativePixels.h"

#include "base/AutoreleasePool.h"
#include "base/Console.h"
#include "base/PoolManager.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace isImageSDK {

// A count of zero or less picks the default. The number includes the base thread, so 4 means three
// helpers.
dcmLoadingThread::dcmLoadingThread(int workerCount)
    : _workerCount(std::clamp(workerCount > 0 ? workerCount : defaultWorkerCount(), 1, kMaxWorkers))
{
    setThreadName("dcmLoading");
}

dcmLoadingThread::~dcmLoadingThread()
{
    std::vector<std::thread> helpers;
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        _helpersStopping = true;
        for (loadingRequest* request : _inFlight) {
            request->setCancelled(1);
        }
        // The threads are swapped out so that they can be joined with the queue unlocked: a helper
        // needs _queueLock to finish its request, and joining under it would deadlock.
        // _helpersStopping, set under the same lock, keeps addRequest from starting new ones
        // meanwhile.
        helpers.swap(_helpers);
    }
    wakeHelpers(true);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// Leaves one core free: 8 cores give 7, capped at kMaxWorkers. hardware_concurrency may return 0
// when the count is unknown; the clamp turns the resulting -1 into 1.
int dcmLoadingThread::defaultWorkerCount()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, kMaxWorkers);
}

bool dcmLoadingThread::addRequest(NSUI::NSThreadRequest* request)
{
    if (!NSThread::addRequest(request)) {
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        // Helpers start with the first accepted request, not in the constructor. If only some
        // could be started, the list is no longer empty and later requests do not try again; if
        // none could, the next request does.
        if (_helpers.empty() && _workerCount > 1 && !_helpersStopping && !isQuitting()) {
            for (int number = 1; number < _workerCount; ++number) {
                try {
                    _helpers.emplace_back(&dcmLoadingThread::helperLoop, this, number);
                } catch (const std::system_error& error) {
                    cocos2d::log("dcmLoadingThread: decoding on %zu workers instead of %d: cannot start another: %s",
                                 _helpers.size() + 1, _workerCount, error.what());
                    break;
                }
            }
        }
    }
    wakeHelpers(false);
    return true;
}

// Extends the base behaviour to the requests the helpers hold. Flagging interrupts nothing:
// decode() looks at the flag before it starts and again before it hands pixels over.
void dcmLoadingThread::dropQueuedAndFlagCurrent()
{
    NSThread::dropQueuedAndFlagCurrent();
    for (loadingRequest* request : _inFlight) {
        request->setCancelled(1);
    }
}

void dcmLoadingThread::wakeHelpers(bool all)
{
    std::lock_guard<std::mutex> wake(_helperWakeMutex);
    if (all) {
        _helperWake.notify_all();
    } else {
        _helperWake.notify_one();
    }
}

// Blocks until a request is waiting or the helpers must stop, which null reports. The caller owns
// one reference to the result and must remove it from _inFlight and release it. Every wake-up
// rechecks the queue, since another worker may have emptied it or the wake-up may be spurious.
loadingRequest* dcmLoadingThread::takeForHelper()
{
    std::unique_lock<std::recursive_mutex> queue(_queueLock);
    for (;;) {
        if (_helpersStopping || isQuitting()) {
            return nullptr;
        }
        if (!_pending.empty()) {
            // Only our own requests are queued here; the quit sentinel comes
            // only with isQuitting.
            auto* request = static_cast<loadingRequest*>(_pending.front());
            // Retained before the erase, which drops the queue's own reference and could otherwise
            // destroy the request.
            request->retain();
            _pending.erase(0);
            _inFlight.push_back(request);
            return request;
        }
        // Taken before the queue is let go: addRequest and the destructor
        // signal under it, so no wake-up falls between the two.
        std::unique_lock<std::mutex> wake(_helperWakeMutex);
        queue.unlock();
        _helperWake.wait(wake);
        // Let go before the queue is locked again: holding it would reverse the lock order and
        // could deadlock with a helper about to wait.
        wake.unlock();
        queue.lock();
    }
}

void dcmLoadingThread::helperLoop(int number)
{
    const std::string name = "dcmLoading" + std::to_string(number);
    pthread_setname_np(pthread_self(), name.c_str());
    cocos2d::PoolManager* pools = cocos2d::PoolManager::getInstance();
    pools->addThread(std::this_thread::get_id());
    dcmSDK::dcmReader reader;
    while (loadingRequest* request = takeForHelper()) {
        {
            // Drained after each request, so autoreleased objects do not pile up over the thread's
            // life.
            cocos2d::AutoreleasePool pool;
            decode(request, reader);
        }
        {
            std::lock_guard<std::recursive_mutex> queue(_queueLock);
            _inFlight.erase(std::find(_inFlight.begin(), _inFlight.end(), request));
        }
        request->release();
    }
    pools->removeThread(std::this_thread::get_id());
}

// Reorders the waiting requests so that the named file comes first and its neighbours by slice
// index follow; requests already taken are unaffected. When the file is not waiting, the rest are
// queued from the highest index down.
void dcmLoadingThread::prioritise(uint32_t fileKey, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    if (isQuitting()) {
        return; // the quit sentinel must stay last
    }
    // Only our own requests are ever queued here.
    std::vector<loadingRequest*> byIndex;
    for (NSUI::NSThreadRequest* request : _pending) {
        byIndex.push_back(static_cast<loadingRequest*>(request));
    }
    std::stable_sort(byIndex.begin(), byIndex.end(), [](const loadingRequest* a, const loadingRequest* b) {
        return a->getSliceIndex() < b->getSliceIndex();
    });
    // A 32-bit key may be shared by two files of a series: the path decides.
    auto target = std::find_if(byIndex.begin(), byIndex.end(), [&](const loadingRequest* request) {
        return request->getRequestId() == fileKey && request->getName() == path;
    });
    std::vector<loadingRequest*> order;
    order.reserve(byIndex.size());
    if (target != byIndex.end()) {
        for (size_t position : nearestFirst(byIndex.size(), static_cast<size_t>(target - byIndex.begin()))) {
            order.push_back(byIndex[position]);
        }
    } else {
        order.assign(byIndex.rbegin(), byIndex.rend());
    }

    // The copy holds a reference on each request while the queue is rebuilt.
    const cocos2d::Vector<NSUI::NSThreadRequest*> held = _pending;
    _pending.clear();
    for (loadingRequest* request : order) {
        _pending.pushBack(request);
    }
}

// Lists positions outward from first, the lower neighbour before the upper: count 5 and first 1
// give 1, 0, 2, 3, 4. A non-zero count needs first below it, which prioritise ensures by passing a
// position it has found.
std::vector<size_t> dcmLoadingThread::nearestFirst(size_t count, size_t first)
{
    std::vector<size_t> order;
    order.reserve(count);
    if (first < count) {
        order.push_back(first);
    }
    for (size_t distance = 1; order.size() < count; ++distance) {
        if (distance <= first) {
            order.push_back(first - distance);
        }
        if (first + distance < count) {
            order.push_back(first + distance);
        }
    }
    return order;
}

std::vector<int32_t> dcmLoadingThread::getPendingSliceIndices()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::vector<int32_t> indices;
    for (NSUI::NSThreadRequest* request : _pending) {
        // The quit sentinel is skipped because it may not be cast to loadingRequest.
        if (request != _quitRequest) {
            indices.push_back(static_cast<loadingRequest*>(request)->getSliceIndex());
        }
    }
    return indices;
}

void dcmLoadingThread::run(NSUI::NSThreadRequest* request)
{
    decode(static_cast<loadingRequest*>(request), _reader);
}

// Tries the sources in turn: pixel file, straight read, then the DICOM library. A failure in the
// last is logged and the owner is not called.
void dcmLoadingThread::decode(loadingRequest* loading, dcmSDK::dcmReader& reader)
{
    if (loading->isCancelled() || loading->getOwner() == nullptr) {
        return;
    }
    // A slice the pixel file could not give is decoded from its file below.
    if (loading->isFromPixelFile() && loading->getOwner()->readFromPixelFile(loading)) {
        return;
    }
    if (_readsStraight.load(std::memory_order_relaxed) && readStraight(loading)) {
        return;
    }
    const std::string& path = loading->getName();
    if (!reader.setFile(path.c_str())) {
        cocos2d::log("dcmLoadingThread: cannot load the pixels of %s: the DICOM library cannot read the file",
                     path.c_str());
        return;
    }
    dcmSDK::dcmReader::PixelType type = dcmSDK::dcmReader::PIXEL_UINT8;
    int count = 0;
    const char* pixels = reader.readDicomPixelPointer(type, count);
    if (pixels == nullptr || count < 1) {
        cocos2d::log("dcmLoadingThread: cannot load the pixels of %s: the DICOM library decoded no pixels",
                     path.c_str());
        return;
    }
    if (count != loading->getExpectedCount()) {
        cocos2d::log("dcmLoadingThread: dropped the pixels of %s: %d values decoded where slice %d holds %d "
                     "(the file changed since the series was scanned?)",
                     path.c_str(), count, loading->getSliceIndex(), loading->getExpectedCount());
        return;
    }
    if (type != dcmSDK::dcmReader::PIXEL_UINT8 && type != dcmSDK::dcmReader::PIXEL_INT16 &&
        type != dcmSDK::dcmReader::PIXEL_RGB24) {
        cocos2d::log("dcmLoadingThread: dropped the pixels of %s: unknown decoded pixel type %d", path.c_str(),
                     static_cast<int>(type));
        return;
    }
    if (isQuitting() || loading->isCancelled()) {
        return; // the reader is stopping us or has moved on: spare it the work
    }
    // The pixels are lent for the length of onPixelsLoaded. The pointer is cleared afterwards
    // because the reader goes on to other files while the request may live on.
    loading->setDecoded(pixels, static_cast<int32_t>(type), count);
    loading->getOwner()->onPixelsLoaded(loading);
    loading->setDecoded(nullptr, static_cast<int32_t>(type), count);
}

// True means the request is dealt with, false sends decode() on to the library. The owner gets no
// pixel pointer here but a callback that reads into memory it supplies; the callback refers to the
// local file, so it must not be kept after onPixelsInFile returns.
bool dcmLoadingThread::readStraight(loadingRequest* loading)
{
    // Only what decoding would hand over unchanged is read straight; any
    // mismatch goes the usual way, which reports it as it always has.
    dcmSDK::dcmNativePixels file;
    if (!file.open(loading->getName().c_str()) || file.count() != loading->getExpectedCount()) {
        return false;
    }
    if (isQuitting() || loading->isCancelled()) {
        return true; // the reader is stopping us or has moved on: spare it the work
    }
    loading->setDecoded(nullptr, static_cast<int32_t>(dcmSDK::dcmReader::PIXEL_INT16), file.count());
    bool filled = false;
    const auto read = [&file](unsigned char* out, const std::function<void(unsigned char*, size_t)>& converted) {
        return file.read(out, converted);
    };
    const bool done = loading->getOwner()->onPixelsInFile(loading, filled, read);
    loading->setDecoded(nullptr, static_cast<int32_t>(dcmSDK::dcmReader::PIXEL_INT16), file.count());
    // Counted by filled, not by done: the owner reports separately whether pixels were read and
    // whether the request is finished.
    if (filled) {
        _straightReads.fetch_add(1, std::memory_order_relaxed);
    }
    return done;
}

} // namespace isImageSDK
