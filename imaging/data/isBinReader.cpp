/*
 * Loads an image series in two steps: its cache header gives the empty slices, then their pixels
 * come either from one pixel file holding the slices back to back or from the separate DICOM
 * files. setFile picks the header, updateGeometry builds the slices and copyData chooses the
 * source, queueing requests on the loader unless a small pixel file can be read on the spot.
 * Loader workers claim a slice, fill it and publish it; the one that completes the series goes on
 * to write the pixel file if none exists. Filling holds _storageLock shared, rebuilding holds it
 * exclusively, and _lock, taken after it, guards the bookkeeping.
 */
#include "isBinReader.h"

#include "dcmLoadingThread.h"
#include "isDcmFileInfo.h"
#include "isDcmReader.h"
#include "isDcmScan.h"
#include "isImageData.h"
#include "isSeriesCacheHeader.h"
#include "isSeriesPixelFile.h"
#include "loadingRequest.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "base/Console.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace isImageSDK {

namespace {

// A file that is already gone (ENOENT) is passed over in silence, since the wanted state is
// reached; other failures are logged and the caller goes on.
void removeFile(const std::string& path, const char* why)
{
    if (std::remove(path.c_str()) == 0) {
        cocos2d::log("isBinReader: removed %s: %s", path.c_str(), why);
    } else if (errno != ENOENT) {
        cocos2d::log("isBinReader: cannot remove %s (%s): %s", path.c_str(), why, std::strerror(errno));
    }
}

// Whether the loader's decoded type (0 one byte, 1 two bytes, 2 RGB) is the
// one the slice's pixel type is made from.
bool decodedTypeFits(int32_t pixelType, int32_t libraryType)
{
    // A float slice is made from two-byte values, so it goes with the integer types here. An
    // unknown pixel type fits nothing, which makes claimSlice drop the pixels.
    switch (pixelType) {
    case IS_PIXEL_UINT8: return libraryType == 0;
    case IS_PIXEL_RGB24: return libraryType == 2;
    case IS_PIXEL_INT16:
    case IS_PIXEL_UINT16:
    case IS_PIXEL_FLOAT32: return libraryType == 1;
    default: return false;
    }
}

// The slice's pages are mapped in one call before its bytes are read into
// them, instead of one page fault per page during the copy (about a tenth
// less time for a full load on one worker). It writes no byte: pages shared with a
// neighbouring slice that another worker fills are left as they are. Where
// the call is refused, the copy faults the pages in as before.
void mapSlicePages(unsigned char* bytes, size_t size)
{
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Start is rounded up and end down, so the range covers whole pages inside the slice. With
    // 4096-byte pages, a slice of 10000 bytes at address 5000 ends at 15000 and gives 8192 to
    // 12288: one page. The partly covered pages at both ends fault in during the copy. The mask
    // needs a page size that is a power of two.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    // A slice lying inside one page gives an end below the start: 100 bytes at address 4100 give
    // start 8192 and end 4096, and the unsigned difference would wrap to a huge length.
    if (end > start) {
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
#else
    (void)start;
    (void)end;
#endif
}

} // namespace

isBinReader* isBinReader::create()
{
    return createOwned(new (std::nothrow) isBinReader());
}

isBinReader::~isBinReader()
{
    // Cleanup may have run before; _loader is then null and the stop is skipped.
    isBinReader::cleanup();
}

void isBinReader::cleanup()
{
    // The worker walks the output and the waiters until it has gone.
    if (_loader != nullptr) {
        dcmLoadingThread* loader = _loader;
        // Cleared before the wait, so that a requestFile call made from here on finds no loader
        // instead of one that is ending. Neither lock is held over the wait: a worker about to
        // publish its slice needs _lock to finish, and the two would block each other.
        _loader = nullptr;
        if (!stopThreadAndWait(loader)) {
            // Left behind at quit, it still walks the output and the waiters:
            // keep them; the process is ending.
            retain();
            return;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        _waiters.clear();
    }
    isImageFilter::cleanup();
}

bool isBinReader::init()
{
    if (!isImageFilter::init()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _headerValid = false;
    _headerPath.clear();
    _folder.clear();
    _volumeCache = false;
    _fileNames.clear();
    _waiters.clear();
    _loadedCount.store(0);
    return true;
}

bool isBinReader::isReader() const
{
    return true;
}

bool isBinReader::isValid() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _headerValid;
}

// The result tells whether the header could be opened, not whether it is usable: a file without
// the magic gives true while isValid() stays false. Setting the path already held changes nothing,
// so slices loaded so far are kept.
bool isBinReader::setFile(const std::string& folder, const std::string& headerPath)
{
    std::string seriesFolder = folder;
    // _folder is kept with its closing slash, so "/a/b" and "/a/b/" give the same folder key in
    // the data key built later.
    if (seriesFolder.empty() || seriesFolder.back() != '/') {
        seriesFolder += '/';
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        if (headerPath == _headerPath) {
            return !_headerPath.empty();
        }
    }
    // Cancelled before the exclusive lock is asked for: workers that hold it shared then find
    // their request cancelled and neither count nor announce a slice of the old series.
    if (_loader != nullptr) {
        _loader->cancelAllRequests();
    }
    // The switch waits for one block of a pixel-file write, not for the file.
    _cancelRawWrite.store(true, std::memory_order_release);
    {
        std::unique_lock<std::shared_mutex> storage(_storageLock);
        // Lowered once the exclusive lock is held: finishLoading keeps the lock shared for its
        // whole write, so no write that still has to see the flag can be running here. Lowering it
        // earlier could let the old write run to its end.
        _cancelRawWrite.store(false, std::memory_order_release);
        std::lock_guard<std::recursive_mutex> guard(_lock);
        clearOutput();
        setModified();
        _headerValid = false;
        _headerPath = headerPath;
        _folder = seriesFolder;
        _volumeCache = false;
        _fileNames.clear();
        _loadedCount.store(0);
    }

    bool hasMagic = false;
    std::string why;
    if (isSeriesCacheHeader::readMagic(headerPath, hasMagic, why) == isSeriesCacheHeader::Opened::cannotOpen) {
        cocos2d::log("isBinReader: %s", why.c_str());
        return false;
    }
    // The magic is a first check made without reading the rest; the full header is read and judged
    // in buildFromHeader.
    if (hasMagic) {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        _headerValid = true;
    }
    return true;
}

// Callers hold _storageLock exclusively as well as _lock, because workers write into these slices
// holding the first one shared and not _lock.
void isBinReader::clearOutput()
{
    isImageData* output = getOutputData();
    if (output != nullptr) {
        output->clearSlices();
        output->reset();
    }
}

// Rebuilds the slices from the header, without pixels; copyData fills them afterwards. The old
// requests are cancelled first, so that a late one cannot add to the count that restarts at zero
// here.
void isBinReader::updateGeometry()
{
    if (!pullGeometry()) {
        return;
    }
    isImageData* output = getOutputData();
    if (output == nullptr || !isValid()) {
        return;
    }
    if (_loader != nullptr) {
        _loader->cancelAllRequests();
    }
    std::unique_lock<std::shared_mutex> storage(_storageLock);
    std::lock_guard<std::recursive_mutex> guard(_lock);
    clearOutput();
    _loadedCount.store(0);
    if (!buildFromHeader(output)) {
        // A build that failed part way must not leave some slices behind, as copyData would start
        // loading them.
        clearOutput();
    }
}

bool isBinReader::buildFromHeader(isImageData* output)
{
    isSeriesCache cache;
    std::string why;
    // Of the refused verdicts, just a broken header is deleted. One that cannot be opened or is
    // foreign stays on disk and is merely logged.
    switch (isSeriesCacheHeader::read(_headerPath, cache, why)) {
    case isSeriesCacheHeader::Verdict::usable: break;
    case isSeriesCacheHeader::Verdict::cannotOpen: cocos2d::log("isBinReader: %s", why.c_str()); return false;
    case isSeriesCacheHeader::Verdict::foreign:
        cocos2d::log("isBinReader: ignored the series cache header %s: %s", _headerPath.c_str(), why.c_str());
        return false;
    case isSeriesCacheHeader::Verdict::broken: removeFile(_headerPath, why.c_str()); return false;
    }

    _volumeCache = cache.volume;
    _fileNames = cache.names;
    // Study id, series number and folder key joined by commas, as in "1.2.3,4,5678"; publishSlice
    // folds this key into the index value of its progress notification. Taking front() relies on a
    // usable cache having at least one record.
    const std::string dataKey = cache.records.front().studyId + "," + cache.records.front().seriesNumber + "," +
                                std::to_string(isDcmScan::getFolderKey(_folder));
    if (!isSeriesCacheHeader::buildSlices(cache, _folder, dataKey, *output, why)) {
        cocos2d::log("isBinReader: cannot build the series of %s from %s: %s", _folder.c_str(), _headerPath.c_str(),
                     why.c_str());
        return false;
    }
    return true;
}

// Chooses the pixel source by the pixel file's size, which must equal the series' byte count
// exactly. A matching large file is read by the workers, a matching small one right here, and
// otherwise the DICOM files are decoded. Both locks stay held to the end, so workers given
// requests here cannot claim a slice before it returns.
void isBinReader::copyData(isImageData* in, isImageData* out)
{
    isImageData* output = getOutputData();
    if (output == nullptr) {
        return;
    }
    std::unique_lock<std::shared_mutex> storage(_storageLock);
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_headerPath.empty() || !_headerValid || !output->isValid() || output->peekSliceCount() == 0) {
        return;
    }
    const uint64_t bytes = isSeriesPixelFile::expectedBytes(*output);
    if (bytes < 1) {
        return;
    }
    const std::string rawPath = getRawPath();
    const long long size = isSeriesPixelFile::fileSize(rawPath);
    // Reset before any request is queued: a failure left from an earlier load would send the
    // slices past a good pixel file to the decoder.
    _pixelFileFailed.store(false, std::memory_order_release);
    if (size >= 0 && static_cast<uint64_t>(size) == bytes && bytes > getSmallSeriesBytes()) {
        startBackgroundLoad(output, Source::pixelFile);
        return;
    }
    if (size >= 0 && static_cast<uint64_t>(size) == bytes) {
        const auto readBlock = [this](std::FILE* file, unsigned char* out, size_t blockSize) {
            return readRawBytes(file, out, blockSize);
        };
        if (isSeriesPixelFile::read(rawPath, *output, bytes, readBlock)) {
            _loadedCount.store(static_cast<int>(output->peekSliceCount()));
            return;
        }
        // The file has to go, not just be ignored: finishLoading writes no pixel file where one
        // exists, so a bad one would never be replaced.
        removeFile(rawPath, "the pixel file could not be read whole; the pixels come from the DICOM files");
    } else if (size >= 0) {
        removeFile(rawPath, ("the pixel file holds " + std::to_string(size) + " bytes where the series has " +
                             std::to_string(bytes))
                                .c_str());
    }
    startBackgroundLoad(output, Source::dicomFiles);
}

dcmLoadingThread* isBinReader::makeLoader()
{
    return new dcmLoadingThread();
}

size_t isBinReader::readRawBytes(std::FILE* file, unsigned char* out, size_t size)
{
    // With an element size of 1 the result is a count of bytes, so a short read shows how far it
    // got.
    return std::fread(out, 1, size, file);
}

size_t isBinReader::writeRawBytes(std::FILE* file, const unsigned char* bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, file);
}

// Called by copyData with both locks held and at least one slice. One loader serves the reader
// across loads; requests left from an earlier load are cancelled before new ones are added.
void isBinReader::startBackgroundLoad(isImageData* output, Source source)
{
    if (_loader == nullptr) {
        _loader = makeLoader();
    } else {
        _loader->cancelAllRequests();
    }
    const size_t count = output->peekSliceCount();
    // Panes open a series at its middle slice (isActorImage): from the pixel
    // file that one is read first, and its neighbours outwards after it.
    const size_t first = source == Source::pixelFile ? count / 2 : 0;
    // Needs first < count, which holds because copyData turns an empty series away. With 5 slices
    // the pixel file gives the order 2, 1, 3, 0, 4 and the DICOM files give 0, 1, 2, 3, 4.
    const std::vector<size_t> order = dcmLoadingThread::nearestFirst(count, first);
    // Where each slice starts in the pixel file, summed in slice order and not in request order:
    // slices of 100, 100 and 50 bytes start at 0, 100 and 200. This must match the order in which
    // finishLoading collects them for writing.
    std::vector<uint64_t> offsets(count, 0);
    for (size_t i = 1; i < count; ++i) {
        offsets[i] = offsets[i - 1] + output->peekSlice(static_cast<int>(i - 1))->getByteCount();
    }
    int loaded = 0;
    for (size_t i : order) {
        isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
        // Slices filled by an earlier load are counted and not asked for again: with 3 of 10
        // loaded, 7 requests go out and the count starts at 3.
        if (slice->pixelsLoaded) {
            ++loaded;
            continue;
        }
        auto* request = new loadingRequest(slice->filePath, foldedKey(slice->filePath), static_cast<int32_t>(i),
                                           static_cast<int32_t>(slice->getValueCount()), this);
        if (source == Source::pixelFile) {
            request->setPixelFileOffset(offsets[i]);
        }
        if (!_loader->addRequest(request)) {
            cocos2d::log("isBinReader: the pixel loader refused the request for %s: it is stopping",
                         slice->filePath.c_str());
        }
        // Gives up the reference from new, whether or not the loader took the request.
        request->release();
    }
    // No increment can be lost to this store: workers need _storageLock before they publish, and
    // copyData holds it exclusively until after this line.
    _loadedCount.store(loaded);
}

// Moves the file to the front of the queue and has the requester told once its slice is filled.
// Without a loader nothing is registered and nothing is posted.
void isBinReader::requestFile(cocos2d::Ref* requester, const std::string& path)
{
    dcmLoadingThread* loader = _loader;
    if (loader == nullptr) {
        return;
    }
    const uint32_t key = foldedKey(path);
    loader->prioritise(key, path);

    // The check and the registration share one hold of _lock, under which publishSlice both marks
    // the slice and tells the waiters. So the slice is either seen as loaded here or its waiter is
    // already listed when it is published.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // The pane saw the slice empty, but the worker may have filled it since:
    // a waiter registered now would never be told.
    isImageData* output = _outputData;
    if (output != nullptr) {
        for (size_t i = 0; i < output->peekSliceCount(); ++i) {
            const isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
            if (slice->filePath == path && slice->pixelsLoaded) {
                NSUI::NSNotificationCenter::getInstance()->postIndexReady(this, NSUI::CMD_SLICE_LOADED,
                                                                          static_cast<int>(key), requester);
                return;
            }
        }
    }
    // A pane that asks again for the same file while waiting is listed once, and so told once.
    for (const Waiter& waiter : _waiters) {
        if (waiter.scope == requester && waiter.path == path) {
            return;
        }
    }
    _waiters.push_back({requester, key, path});
}

// Runs on the worker that decoded the file. The slice is claimed under _lock, converted without it
// and published under it again, so several workers can convert different slices at once.
void isBinReader::onPixelsLoaded(loadingRequest* request)
{
    bool complete = false;
    {
        // Slices are neither freed nor rebuilt while this is held, so the
        // conversion can run without _lock while other workers go on.
        std::shared_lock<std::shared_mutex> storage(_storageLock);
        isSliceInfo* slice = claimSlice(request, Source::dicomFiles);
        if (slice == nullptr) {
            return;
        }
        const bool converted = isDcmReader::convertPixels(request->getPixels(), request->getLibraryType(),
                                                          request->getDecodedCount(), *slice);
        complete = publishSlice(request, slice, converted);
    }
    // Done after the shared lock is released, because finishLoading takes it again: one thread
    // must not lock a std::shared_mutex twice, and with a writer waiting it could hang.
    if (complete) {
        finishLoading(request);
    }
}

// True means the request is done with, also when there was nothing to fill; false means the file
// must still be decoded. filled tells whether pixels were really read into the slice.
bool isBinReader::onPixelsInFile(loadingRequest* request, bool& filled, const StraightRead& read)
{
    filled = false;
    bool complete = false;
    {
        std::shared_lock<std::shared_mutex> storage(_storageLock);
        isSliceInfo* slice = claimSlice(request, Source::dicomFiles);
        if (slice == nullptr) {
            return true; // as for decoded pixels: nothing to fill, or told why
        }
        // Values are converted where they lie, so the slice's values must be as wide as the
        // two-byte ones in the file. Float slices pass claimSlice but are wider, and go through
        // the decoder.
        if (slice->pixelType != IS_PIXEL_INT16 && slice->pixelType != IS_PIXEL_UINT16) {
            releaseClaim(slice);
            return false;
        }
        const size_t bytes = static_cast<size_t>(slice->getByteCount());
        mapSlicePages(slice->pixels, bytes);
        // Each block is converted as it arrives, while it is in the cache.
        const bool wasRead = read(slice->pixels, [slice](unsigned char* values, size_t count) {
            isDcmReader::convertPixelsInPlace(values, count, *slice);
        });
        if (!wasRead) {
            // A read that failed part way leaves the slice as it was: black.
            std::memset(slice->pixels, 0, bytes);
            // Given back after the clearing: once released, another worker may claim and fill the
            // slice, and a later memset would wipe its pixels.
            releaseClaim(slice);
            return false;
        }
        filled = true;
        complete = publishSlice(request, slice, true);
    }
    if (complete) {
        finishLoading(request);
    }
    return true;
}

// The counterpart of onPixelsInFile for the series' pixel file, with the same meaning of the
// result. After one failed read the remaining requests leave at the first check and are decoded
// instead.
bool isBinReader::readFromPixelFile(loadingRequest* request)
{
    if (_pixelFileFailed.load(std::memory_order_acquire)) {
        return false;
    }
    bool complete = false;
    {
        std::shared_lock<std::shared_mutex> storage(_storageLock);
        isSliceInfo* slice = claimSlice(request, Source::pixelFile);
        if (slice == nullptr) {
            return true; // nothing to fill, or told why
        }
        const size_t bytes = static_cast<size_t>(slice->getByteCount());
        const std::string rawPath = getRawPath();
        const auto readBlock = [this](std::FILE* file, unsigned char* out, size_t size) {
            return readRawBytes(file, out, size);
        };
        std::string why;
        mapSlicePages(slice->pixels, bytes);
        if (!isSeriesPixelFile::readSlice(rawPath, request->getPixelFileOffset(), slice->pixels, bytes, readBlock,
                                          why)) {
            // A part read leaves the slice as it was: black until decoded.
            std::memset(slice->pixels, 0, bytes);
            releaseClaim(slice);
            // Several workers can fail at about the same time; exchange lets just the first of
            // them log and remove the file. With the file gone, finishLoading can write a new one
            // once the series is complete.
            if (!_pixelFileFailed.exchange(true, std::memory_order_acq_rel)) {
                removeFile(rawPath, ("slice " + std::to_string(request->getSliceIndex()) + ": " + why +
                                     "; the slices still missing come from the DICOM files")
                                        .c_str());
            }
            return false;
        }
        complete = publishSlice(request, slice, true);
    }
    if (complete) {
        finishLoading(request);
    }
    return true;
}

// Ends a claim without counting the slice, leaving it open to another request. The slice must be
// in _filling: erasing at end() is undefined.
void isBinReader::releaseClaim(isSliceInfo* slice)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _filling.erase(std::find(_filling.begin(), _filling.end(), slice));
}

// Finds the slice made from the request's file and reserves it for the calling worker. Null means
// there is nothing for that worker to do, and callers treat the request as finished. A claim must
// be ended by publishSlice or releaseClaim before the shared _storageLock is let go, so that
// _filling never points to freed slices.
isSliceInfo* isBinReader::claimSlice(loadingRequest* request, Source source)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    isImageData* output = _outputData;
    if (output == nullptr || _headerPath.empty() || !_headerValid || request->isCancelled()) {
        return nullptr;
    }
    const std::string& path = request->getName();
    isSliceInfo* slice = nullptr;
    for (size_t i = 0; i < output->peekSliceCount() && slice == nullptr; ++i) {
        isSliceInfo* candidate = output->peekSlice(static_cast<int>(i));
        if (candidate->filePath == path) {
            slice = candidate;
        }
    }
    if (slice == nullptr) {
        cocos2d::log("isBinReader: dropped the pixels of %s: no slice of the series comes from that file now",
                     path.c_str());
        return nullptr;
    }
    // Checked for decoded files only, as a pixel-file request has no decoded type or count. A
    // slice of 512 x 512 has 262144 values; a file that now decodes to 65536 is dropped here
    // rather than converted past its end.
    if (source == Source::dicomFiles &&
        (!decodedTypeFits(slice->pixelType, request->getLibraryType()) ||
         slice->getValueCount() != static_cast<uint64_t>(request->getDecodedCount()))) {
        cocos2d::log("isBinReader: dropped the pixels of %s: %d values of decoded type %d cannot fill a slice of "
                     "%llu values of pixel type %d (the file changed since the series was scanned?)",
                     path.c_str(), request->getDecodedCount(), request->getLibraryType(),
                     static_cast<unsigned long long>(slice->getValueCount()), slice->pixelType);
        return nullptr;
    }
    // Loaded pixels are read without a lock on the main loop: they are never
    // written again, only a slice still empty is filled, by one worker.
    if (slice->pixelsLoaded.load(std::memory_order_acquire)) {
        tellWaiters(path);
        return nullptr;
    }
    if (std::find(_filling.begin(), _filling.end(), slice) != _filling.end()) {
        return nullptr; // an earlier request for the file is converting; it tells the waiters
    }
    _filling.push_back(slice);
    return slice;
}

// Ends the claim and, if the pixels are good, marks, counts and announces the slice. Counting
// happens under _lock, so the worker that brings the count up to the number of slices gets true
// and goes on to finishLoading.
bool isBinReader::publishSlice(loadingRequest* request, isSliceInfo* slice, bool converted)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _filling.erase(std::find(_filling.begin(), _filling.end(), slice));
    const std::string& path = request->getName();
    // The slice stays unloaded and uncounted, so the series does not count as complete and no
    // pixel file is written with a gap in it.
    if (!converted) {
        cocos2d::log("isBinReader: dropped the pixels of %s: they cannot be converted to pixel type %d",
                     path.c_str(), slice->pixelType);
        return false;
    }
    // Cancelled meanwhile: the series is being switched or reloaded, and the
    // slice is emptied or filled again; nothing is told about it.
    if (request->isCancelled()) {
        return false;
    }
    // The release store comes after the pixels are written and pairs with acquire loads of the
    // flag: a thread that sees it set also sees the pixels.
    slice->pixelsLoaded.store(true, std::memory_order_release);
    isImageData* output = _outputData;
    const int loaded = _loadedCount.fetch_add(1) + 1;
    const size_t sliceCount = output->peekSliceCount();
    auto* data = new NSUI::NSNotificationData();
    data->setIndexValue(static_cast<int32_t>(foldedKey(output->getDataKey())));
    // The share of the series loaded so far: the fifth of 20 slices posts 0.25 and the last one 1.
    data->setFloatValue(static_cast<float>(loaded) / static_cast<float>(sliceCount));
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_VOLUME_LOADING, data, nullptr, NSUI::kBatchQueue);
    data->release();
    tellWaiters(path);
    return static_cast<size_t>(loaded) >= sliceCount;
}

// Called with _lock held. Each waiter for the path is told once and dropped. Paths are compared,
// not keys, because two paths can fold to the same 32-bit key.
void isBinReader::tellWaiters(const std::string& path)
{
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    for (auto it = _waiters.begin(); it != _waiters.end();) {
        if (it->path == path) {
            centre->postIndexReady(this, NSUI::CMD_SLICE_LOADED, static_cast<int>(it->fileKey), it->scope);
            it = _waiters.erase(it);
        } else {
            ++it;
        }
    }
}

void isBinReader::finishLoading(loadingRequest* request)
{
    // Held while the file is written: nobody frees the slices meanwhile.
    std::shared_lock<std::shared_mutex> storage(_storageLock);
    isSeriesPixelFile::Slices slices;
    std::string rawPath;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        isImageData* output = _outputData;
        // Checked afresh, since no lock was held between publishSlice and here: the series may
        // have been switched or emptied in that gap.
        if (request->isCancelled() || output == nullptr || !_headerValid || output->peekSliceCount() == 0 ||
            static_cast<size_t>(_loadedCount.load()) < output->peekSliceCount()) {
            return;
        }
        for (size_t i = 0; i < output->peekSliceCount(); ++i) {
            const isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
            if (!slice->pixelsLoaded) {
                return;
            }
            // These pointers are used after _lock is released; the shared _storageLock keeps them
            // valid. Letting _lock go allows the getters and requestFile to run during a long
            // write.
            slices.emplace_back(slice->pixels, static_cast<size_t>(slice->getByteCount()));
        }
        rawPath = getRawPath();
    }
    // Read from the pixel file, or written by another reader of the series.
    if (isSeriesPixelFile::fileSize(rawPath) >= 0) {
        postVolumeLoaded();
        return;
    }
    const auto writeBlock = [this](std::FILE* file, const unsigned char* bytes, size_t size) {
        return writeRawBytes(file, bytes, size);
    };
    const auto cancelled = [this]() { return isRawWriteCancelled(); };
    // A small file is written in less than a frame: the series is announced
    // with its pixel file in place. A large one is announced once it is
    // open, and the panes re-tile while it is written.
    uint64_t bytes = 0;
    for (const auto& slice : slices) {
        bytes += slice.second;
    }
    const bool small = bytes <= getSmallSeriesBytes();
    const auto opened = [this, small]() {
        if (!small) {
            postVolumeLoaded();
        }
    };
    // A large series was announced by opened already; testing small keeps it from being announced
    // twice.
    if (isSeriesPixelFile::write(slices, rawPath, writeBlock, cancelled, opened) && small) {
        postVolumeLoaded();
    }
}

void isBinReader::postVolumeLoaded()
{
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_VOLUME_LOADED, nullptr, nullptr,
                                                                 NSUI::kFrameQueue);
}

// A series without slices is not complete, although its count of zero would match.
bool isBinReader::isLoadingComplete() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_outputData == nullptr || _headerPath.empty() || !_headerValid) {
        return false;
    }
    const size_t sliceCount = _outputData->peekSliceCount();
    return sliceCount > 0 && static_cast<size_t>(_loadedCount.load()) >= sliceCount;
}

// Tells that the file is there, not that it is whole; copyData compares its size.
bool isBinReader::isRawFileExist() const
{
    return isSeriesPixelFile::fileSize(getRawPath()) >= 0;
}

std::string isBinReader::getRawPath() const
{
    // Also called with _lock already held, by copyData and finishLoading, which works because the
    // mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return isSeriesPixelFile::pathFor(_headerPath);
}

std::string isBinReader::getHeaderPath() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _headerPath;
}

std::string isBinReader::getFolder() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _folder;
}

bool isBinReader::isVolumeCache() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _volumeCache;
}

bool isBinReader::isSliceLoaded(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // An index that yields no slice is answered with false, as is a reader without output.
    const isSliceInfo* slice = _outputData != nullptr ? _outputData->peekSlice(index) : nullptr;
    return slice != nullptr && slice->pixelsLoaded;
}

size_t isBinReader::getWaiterCount() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // Counts registrations, not panes: one requester waiting for two files counts twice.
    return _waiters.size();
}

} // namespace isImageSDK
