// isBinReader: the reader that the viewer screens use for a whole series. It
// builds the series' image data from the cache's header file (one slice
// record per file of a "series", one volume for a "volume") and fills the
// pixels in the background while the screen already shows the series: its
// dcmLoadingThread reads each slice from the cache's pixel file (".raw")
// when there is one, else decodes each DICOM file. A pane can ask for a file
// (requestFile), which moves it to the front of the queue, and hears
// CMD_SLICE_LOADED (9108) with its own scope when that file has arrived.
// Every arrival posts CMD_VOLUME_LOADING (9109); once every slice has
// arrived the reader posts CMD_VOLUME_LOADED (9111) and then, on the same
// worker, writes the pixel file when there is none, so the next opening of
// the series needs no decoding. The panes re-tile on 9111 without waiting
// for that write; a pixel file that cannot even be created goes unannounced.
//
// A small series (getSmallSeriesBytes) costs less than a frame to read or
// write whole: its pixel file is read at once in the first update, posting
// nothing, and written before 9111, so the series is announced with its
// pixel file in place.
//
// A slice receives decoded pixels only when its file path is the decoded
// file's, its pixel type can be made from the decoded type and its value
// count matches; the count of loaded slices counts each slice once. The
// header file is checked before anything is built from it
// (isSeriesCacheHeader): a truncated, inconsistent or implausible header is
// removed so that the next opening rebuilds it. The pixel file
// (isSeriesPixelFile) is written under a temporary name and renamed, so a
// crash never leaves a full-size file with wrong pixels.
//
// Data key: "<study ID>,<series number>,<series folder key>". The first two
// fields are shared by unrelated series, and the key is the identity that
// measurements hang on, so the folder's key makes it unique.
//
// Owner: create() hands the reader to the caller WITHOUT autorelease (the
// viewer's loading thread, which registers it in isSharedObjects).
// Threads: setFile and the first update on the viewer's loading thread, then
// update, requestFile and the queries on the main loop; onPixelsLoaded on the
// loader's worker. Clean-up stops the loader and waits for it before it
// frees anything the worker uses.
//
// Locks, in this order: _storageLock (exclusive while slices are freed,
// rebuilt or filled from the pixel file; shared by the workers while they
// fill a slice and while the pixel file is written from them), then _lock
// (the slice list, which slices are being filled, waiters and paths), then
// the notification centre's, then the loader's queue lock. Slices are filled
// and the pixel file is written without _lock held, so several workers
// convert at once. A slice's pixels are filled once, by the one worker that
// claimed it, before its atomic pixelsLoaded flag is raised, and never
// written again: filters pulled on the main loop read loaded slices without
// a lock.
#pragma once

#include "isImageFilter.h"
#include "isSeriesPixelFile.h"

#include "NSThreadSafeDestroy.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace isImageSDK {

class dcmLoadingThread;
class isSliceInfo;
class loadingRequest;

class isBinReader : public isImageFilter, public NSUI::NSThreadSafeDestroy
{
public:
    // Owned by the caller, not autoreleased; null when init fails.
    static isBinReader* create();

    // Stops the loader (waiting for its worker), frees the waiters, then the
    // filter's own clean-up.
    void cleanup() override;
    // Id -1, empty name and paths, flags down, no links, no loader.
    bool init() override;
    // Reads the header file into the output's slice records.
    void updateGeometry() override;
    bool isReader() const override;
    // Moves the file forward in the loading order and remembers requester
    // (used only as a notification scope, never dereferenced) to be told by
    // 9108 `CMD_SLICE_LOADED` when the file arrives; told at once when it has arrived already.
    void requestFile(cocos2d::Ref* requester, const std::string& path) override;
    // Fills the pixels: queues every slice still empty on the loader, to be
    // read from the pixel file when it has the right size (the middle slice,
    // which a pane shows first, then its neighbours outwards), else decoded.
    // The pixel file of a small series is read here instead.
    void copyData(isImageData* in, isImageData* out) override;
    // Whether the header file began with the cache's magic.
    virtual bool isValid() const;

    // The series folder (a "/" is added when missing) and its header file.
    // The same header path again changes nothing (true unless it is empty).
    // A new one cancels the loading and a pixel-file write under way,
    // empties the output and reads the magic; false only when the header
    // file cannot be opened.
    bool setFile(const std::string& folder, const std::string& headerPath);

    // Every slice's pixels are in memory.
    bool isLoadingComplete() const;
    // The pixel file beside the header exists.
    bool isRawFileExist() const;
    // The header path with ".prebin" replaced by ".raw".
    std::string getRawPath() const;
    std::string getHeaderPath() const;
    std::string getFolder() const;
    bool isVolumeCache() const;
    // Slices whose pixels are in memory.
    int getLoadedCount() const { return _loadedCount.load(std::memory_order_acquire); }
    // The slice's pixels-loaded flag, read under the reader's lock so that
    // the slice list cannot change meanwhile.
    bool isSliceLoaded(int index) const;
    // Waiter entries not yet told (tests).
    size_t getWaiterCount() const;
    // The loader, or null before the first background load (tests).
    dcmLoadingThread* getLoader() const { return _loader; }

    // Worker: one decoded file from the loader.
    void onPixelsLoaded(loadingRequest* request);
    // read(storage, converted) fills storage and calls converted(values,
    // count) on each part it has filled; false when it could not.
    using StraightRead =
        std::function<bool(unsigned char* storage, const std::function<void(unsigned char*, size_t)>& converted)>;
    // Worker: a file whose pixels the loader reads straight into the slice.
    // The request carries the decoded type and count as for onPixelsLoaded
    // (without pixels); the slice is claimed alike, read fills its storage
    // with the decoded 16-bit values, converted where they lie as they
    // arrive. filled says whether the slice was filled here. False when the
    // slice cannot be filled so (not a 16-bit slice, or the read failed): it
    // is then left black and unclaimed, for the loader to decode the file
    // the usual way.
    bool onPixelsInFile(loadingRequest* request, bool& filled, const StraightRead& read);
    // Worker: a slice read from the pixel file at the request's offset.
    // False when it could not be: the file is then removed (the series
    // writes it anew once whole) and the loader decodes the slice's file.
    bool readFromPixelFile(loadingRequest* request);

protected:
    isBinReader() = default;
    ~isBinReader() override;

    // The loader of the first background load; tests give one whose worker
    // they can hold.
    virtual dcmLoadingThread* makeLoader();
    // One block of the pixel file (a slice, or the whole file when read at
    // once); tests make it come up short or hold it. Any worker.
    virtual size_t readRawBytes(std::FILE* file, unsigned char* out, size_t size);
    // A series of at most this many pixel bytes is small (see above).
    virtual uint64_t getSmallSeriesBytes() const { return kSmallSeriesBytes; }
    // One block of the pixel file written (at most kRawWriteBlockBytes);
    // tests hold the writer here.
    virtual size_t writeRawBytes(std::FILE* file, const unsigned char* bytes, size_t size);
    // A setFile waits to empty the output: the writer stops at its next block.
    bool isRawWriteCancelled() const { return _cancelRawWrite.load(std::memory_order_acquire); }

    // The pixel file is written in blocks of this size, so a new setFile
    // waits for one block, not for the whole file.
    static constexpr size_t kRawWriteBlockBytes = isSeriesPixelFile::kWriteBlockBytes;
    // About 40 ms at the 100 MB/s that one thread read into fresh memory
    // on a busy machine: no more than the frames a background read and the
    // re-tiling after it take.
    static constexpr uint64_t kSmallSeriesBytes = 4u << 20;

private:
    struct Waiter
    {
        void* scope;      // the notification scope; never dereferenced
        uint32_t fileKey;
        std::string path; // the full path: keys of two files may collide
    };

    // Empties the output; the caller holds both locks.
    void clearOutput();
    // Reads and checks the header file, then builds the records; false when
    // nothing was built. The caller holds both locks.
    bool buildFromHeader(isImageData* output);
    enum class Source : int { dicomFiles = 0, pixelFile = 1 };
    void startBackgroundLoad(isImageData* output, Source source);
    // Worker, holding _storageLock shared: the slice the request fills, now
    // marked as being filled, or null when it has nothing to fill (already
    // loaded: its waiters are told; or being filled by another worker).
    // Decoded pixels are checked against the slice's type and value count;
    // bytes from the pixel file are the slice's own.
    isSliceInfo* claimSlice(loadingRequest* request, Source source);
    // Worker: gives back a claimed slice that was not filled.
    void releaseClaim(isSliceInfo* slice);
    // Worker, after the conversion: raises the slice's flag, counts it,
    // posts 9109 `CMD_VOLUME_LOADING` and tells its waiters, unless the request was cancelled
    // meanwhile. True when it was the last slice.
    bool publishSlice(loadingRequest* request, isSliceInfo* slice, bool converted);
    // 9108 `CMD_SLICE_LOADED` to each waiter for the file, which is then forgotten; needs _lock.
    void tellWaiters(const std::string& path);
    // When every slice has arrived: writes the pixel file when none exists
    // and posts 9111 `CMD_VOLUME_LOADED` (see above for when). Worker.
    void finishLoading(loadingRequest* request);
    void postVolumeLoaded();

    std::shared_mutex _storageLock; // see the lock order above
    // Raised by setFile before it takes _storageLock: a write under way
    // stops between blocks, removes its temporary file and renames nothing.
    std::atomic<bool> _cancelRawWrite{false};
    // Raised by the first worker whose slice the pixel file could not give:
    // the file is gone, and the slices after it are decoded without trying.
    std::atomic<bool> _pixelFileFailed{false};
    // Taken again by isValid and getRawPath inside copyData, and by
    // getRawPath inside finishLoading; the notification centre's lock and
    // then the loader's queue lock may follow it (lock order above).
    mutable std::recursive_mutex _lock; // guards the output's slice list and pixels, the fields below and _waiters
    bool _headerValid = false;
    std::string _headerPath;
    std::string _folder; // ends with "/"
    bool _volumeCache = false;
    std::vector<std::string> _fileNames;
    std::vector<Waiter> _waiters;
    std::vector<const isSliceInfo*> _filling; // claimed by a worker, not yet loaded
    // Written under _lock; read without it by isLoadingComplete.
    std::atomic<int> _loadedCount{0};

    // Made on the first background load, on the caller's thread; stopped in
    // cleanup. Not owned in the delete sense: it deletes itself.
    dcmLoadingThread* _loader = nullptr;
};

} // namespace isImageSDK
