#include "dcmLoadingThread.h"

#include "isBinReader.h"
#include "loadingRequest.h"

#include "base/Console.h"

#include <algorithm>
#include <vector>

namespace isImageSDK {

dcmLoadingThread::dcmLoadingThread()
{
    setThreadName("dcmLoading");
}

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
    std::vector<loadingRequest*> below(byIndex.begin(), target);
    std::vector<loadingRequest*> above;
    if (target != byIndex.end()) {
        above.assign(target + 1, byIndex.end());
    }
    std::reverse(below.begin(), below.end());

    std::vector<loadingRequest*> order;
    order.reserve(byIndex.size());
    if (target != byIndex.end()) {
        order.push_back(*target);
    }
    for (size_t i = 0; i < std::max(below.size(), above.size()); ++i) {
        if (i < below.size()) {
            order.push_back(below[i]);
        }
        if (i < above.size()) {
            order.push_back(above[i]);
        }
    }

    // The copy holds a reference on each request while the queue is rebuilt.
    const cocos2d::Vector<NSUI::NSThreadRequest*> held = _pending;
    _pending.clear();
    for (loadingRequest* request : order) {
        _pending.pushBack(request);
    }
}

std::vector<int32_t> dcmLoadingThread::getPendingSliceIndices()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::vector<int32_t> indices;
    for (NSUI::NSThreadRequest* request : _pending) {
        if (request != _quitRequest) {
            indices.push_back(static_cast<loadingRequest*>(request)->getSliceIndex());
        }
    }
    return indices;
}

void dcmLoadingThread::run(NSUI::NSThreadRequest* request)
{
    auto* loading = static_cast<loadingRequest*>(request);
    if (loading->isCancelled() || loading->getOwner() == nullptr) {
        return;
    }
    const std::string& path = loading->getName();
    if (!_reader.setFile(path.c_str())) {
        cocos2d::log("dcmLoadingThread: cannot load the pixels of %s: the DICOM library cannot read the file",
                     path.c_str());
        return;
    }
    dcmSDK::dcmReader::PixelType type = dcmSDK::dcmReader::PIXEL_UINT8;
    int count = 0;
    const char* pixels = _reader.readDicomPixelPointer(type, count);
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
    if (isQuitting()) {
        return; // the reader is stopping us and waits for us either way: spare it the work
    }
    loading->setDecoded(pixels, static_cast<int32_t>(type), count);
    loading->getOwner()->onPixelsLoaded(loading);
    loading->setDecoded(nullptr, static_cast<int32_t>(type), count);
}

} // namespace isImageSDK
