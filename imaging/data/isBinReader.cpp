#include "isBinReader.h"

#include "dcmLoadingThread.h"
#include "isDcmFileInfo.h"
#include "isDcmReader.h"
#include "isDcmScan.h"
#include "isImageData.h"
#include "isSeriesCacheFormat.h"
#include "loadingRequest.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "base/Console.h"
#include "base/PathText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

namespace isImageSDK {

namespace {

constexpr const char* kHeaderEnding = ".prebin";
constexpr const char* kRawEnding = ".raw";
// Beside the pixel file while it is written; ends in ".raw" so that the
// buffer folder's clean-up removes one a crash left behind.
constexpr const char* kPartialRawEnding = ".part.raw";

// -1 when the file is missing.
long long fileSize(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

void removeFile(const std::string& path, const char* why)
{
    if (std::remove(path.c_str()) == 0) {
        cocos2d::log("isBinReader: removed %s: %s", path.c_str(), why);
    } else if (errno != ENOENT) {
        cocos2d::log("isBinReader: cannot remove %s (%s): %s", path.c_str(), why, std::strerror(errno));
    }
}

// A path below the series folder, as the scanner writes it: relative,
// never climbing out of the folder, and free of control characters (the
// loader opens the name up to its first NUL, which this check would not see).
bool isInsideFolder(const std::string& name)
{
    if (name.empty() || name.front() == '/') {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return true;
}

// Whether the record can become a slice; why says what is wrong.
bool isPlausibleRecord(const isDcmFileInfo& record, std::string& why)
{
    if (record.columns < 1 || record.rows < 1 || record.frameCount < 1) {
        why = "a record of " + std::to_string(record.columns) + " x " + std::to_string(record.rows) + " pixels and " +
              std::to_string(record.frameCount) + " frames";
        return false;
    }
    if (!isValidPixelType(record.pixelType)) {
        why = "a record of unknown pixel type " + std::to_string(record.pixelType);
        return false;
    }
    if (!isInsideFolder(record.relativePath)) {
        why = "the file name '" + record.relativePath + "' does not lie inside the series folder";
        return false;
    }
    return true;
}

enum class HeaderRead
{
    cannotOpen,
    tooShort,
    whole,
};

// The 68-byte block at the start of a cache header file; logs when the file
// cannot be opened.
HeaderRead readHeaderBlock(const std::string& path, isCacheHeader& header)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        cocos2d::log("isBinReader: cannot open the series cache header %s: %s", path.c_str(), std::strerror(errno));
        return HeaderRead::cannotOpen;
    }
    unsigned char bytes[isSeriesCacheFormat::kHeaderBytes];
    const size_t read = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    if (read != sizeof(bytes)) {
        return HeaderRead::tooShort;
    }
    isSeriesCacheFormat::decodeHeader(bytes, header);
    return HeaderRead::whole;
}

int16_t sexCode(char sex)
{
    return sex == 'M' ? 1 : sex == 'F' ? 2 : 3;
}

// The record's display, patient and PET fields and the slice's file, not yet
// loaded. A volume's records carry the volume record's shared fields beside
// their own frame's.
void fillSliceFields(const isDcmFileInfo& record, const std::string& path, isSliceInfo& slice)
{
    slice.modality = record.modality;
    slice.reserved = record.reserved;
    slice.windowWidth = record.windowWidth;
    slice.windowCenter = record.windowCenter;
    slice.rescaleSlope = record.rescaleSlope;
    slice.rescaleIntercept = record.rescaleIntercept;
    slice.greyCode = record.greyCode;
    slice.patientSex = sexCode(record.sex);
    slice.patientWeight = record.patientWeight;
    slice.patientSize = record.patientSize;
    slice.patientName = record.patientName;
    slice.decayFactor = record.decayFactor;
    slice.decayCorrection = record.decayCorrection;
    slice.totalDose = record.totalDose;
    slice.petUnits = record.petUnits;
    slice.suvScaleFactor = record.suvScaleFactor;
    copyDateTime(slice.acquisitionTime, record.petAcquisition);
    copyDateTime(slice.injectionTime, record.petInjection);
    slice.hasPetTiming = record.petTimingValid;
    slice.halfLife = record.halfLife;
    slice.filePath = path;
    slice.pixelsLoaded = false;
}

// Whether the loader's decoded type (0 one byte, 1 two bytes, 2 RGB) is the
// one the slice's pixel type is made from.
bool decodedTypeFits(int32_t pixelType, int32_t libraryType)
{
    switch (pixelType) {
    case IS_PIXEL_UINT8: return libraryType == 0;
    case IS_PIXEL_RGB24: return libraryType == 2;
    case IS_PIXEL_INT16:
    case IS_PIXEL_UINT16:
    case IS_PIXEL_FLOAT32: return libraryType == 1;
    default: return false;
    }
}

uint64_t sliceValues(const isSliceInfo& slice)
{
    return uint64_t(slice.width > 0 ? slice.width : 0) * uint64_t(slice.height > 0 ? slice.height : 0) *
           uint64_t(slice.frameCount > 0 ? slice.frameCount : 0);
}

uint64_t sliceBytes(const isSliceInfo& slice)
{
    return sliceValues(slice) * bytesPerSample(slice.pixelType);
}

} // namespace

isBinReader* isBinReader::create()
{
    return createOwned(new (std::nothrow) isBinReader());
}

isBinReader::~isBinReader()
{
    isBinReader::cleanup();
}

void isBinReader::cleanup()
{
    // The worker walks the output and the waiters until it has gone.
    if (_loader != nullptr) {
        dcmLoadingThread* loader = _loader;
        _loader = nullptr;
        stopThreadAndWait(loader);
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

bool isBinReader::setFile(const std::string& folder, const std::string& headerPath)
{
    std::string seriesFolder = folder;
    if (seriesFolder.empty() || seriesFolder.back() != '/') {
        seriesFolder += '/';
    }
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        if (headerPath == _headerPath) {
            return !_headerPath.empty();
        }
    }
    if (_loader != nullptr) {
        _loader->cancelAllRequests();
    }
    // The switch waits for one block of a pixel-file write, not for the file.
    _cancelRawWrite.store(true, std::memory_order_release);
    {
        std::unique_lock<std::shared_mutex> storage(_storageLock);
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

    isCacheHeader header;
    const HeaderRead read = readHeaderBlock(headerPath, header);
    if (read == HeaderRead::cannotOpen) {
        return false;
    }
    if (read == HeaderRead::whole && header.magic == isSeriesCacheFormat::kMagic) {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        _headerValid = true;
    }
    return true;
}

void isBinReader::clearOutput()
{
    isImageData* output = getOutputData();
    if (output != nullptr) {
        output->clearSlices();
        output->reset();
    }
}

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
        clearOutput();
    }
}

bool isBinReader::buildFromHeader(isImageData* output)
{
    isCacheHeader header;
    const HeaderRead read = readHeaderBlock(_headerPath, header);
    if (read == HeaderRead::cannotOpen) {
        return false;
    }
    if (read == HeaderRead::tooShort) {
        removeFile(_headerPath, "the series cache header ends inside its 68-byte header");
        return false;
    }
    // A header of another kind is not ours to judge: it is left in place.
    if (header.kind != isSeriesCacheFormat::kKindSeries && header.kind != isSeriesCacheFormat::kKindVolume) {
        cocos2d::log("isBinReader: ignored the series cache header %s: its kind '%s' is neither series nor volume",
                     _headerPath.c_str(), header.kind.c_str());
        return false;
    }

    isSeriesCache cache;
    std::string why;
    if (!isSeriesCacheFormat::readFile(_headerPath, cache, why)) {
        removeFile(_headerPath, ("the series cache header is truncated or inconsistent: " + why).c_str());
        return false;
    }
    std::unordered_set<std::string> named;
    for (const isDcmFileInfo& record : cache.records) {
        if (!isPlausibleRecord(record, why)) {
            removeFile(_headerPath, ("the series cache header holds " + why).c_str());
            return false;
        }
        // Two slices from one file would show one image in another's place.
        if (!named.insert(record.relativePath).second) {
            removeFile(_headerPath,
                       ("the series cache header names the file '" + record.relativePath + "' twice").c_str());
            return false;
        }
    }

    _volumeCache = cache.volume;
    _fileNames = cache.names;
    const std::string dataKey = cache.records.front().studyId + "," + cache.records.front().seriesNumber + "," +
                                std::to_string(isDcmScan::getFolderKey(_folder));

    if (!cache.volume) {
        for (size_t i = 0; i < cache.records.size(); ++i) {
            const isDcmFileInfo& record = cache.records[i];
            const int size[2] = {record.columns, record.rows};
            const float spacing[2] = {record.spacingX, record.spacingY};
            isSliceInfo* slice = output->addSlice(size, record.frameCount, spacing, record.pixelType,
                                                  record.patientPosture, record.patientDirection, record.sliceToWorld);
            if (slice == nullptr) {
                cocos2d::log("isBinReader: cannot build the series of %s: no slice for record %zu of %s",
                             _folder.c_str(), i, _headerPath.c_str());
                return false;
            }
            // addSlice hands out zeroed storage: a file that never decodes shows black.
            fillSliceFields(record, _folder + cache.names[i], *slice);
            slice->scanOptions = record.scanOptions;
            slice->triggerValue = record.triggerValue;
            if (i == 0) {
                output->setDataKey(dataKey);
            }
        }
        return true;
    }

    const isDcmFileInfo& first = cache.records.front();
    const int dims[3] = {first.columns, first.rows, cache.sliceCount};
    const float spacing[3] = {first.spacingX, first.spacingY, cache.spacingZ};
    if (!output->allocateVolume(dims, spacing, first.pixelType, first.patientPosture, first.patientDirection,
                                first.sliceToWorld)) {
        cocos2d::log("isBinReader: cannot build the %d x %d x %d volume of %s from %s", dims[0], dims[1], dims[2],
                     _folder.c_str(), _headerPath.c_str());
        return false;
    }
    output->setDataKey(dataKey);
    for (size_t i = 0; i < cache.records.size(); ++i) {
        const isDcmFileInfo& record = cache.records[i];
        isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
        if (slice == nullptr) {
            return false;
        }
        fillSliceFields(record, _folder + cache.names[i], *slice);
    }
    return true;
}

uint64_t isBinReader::expectedRawBytes(const isImageData* output) const
{
    uint64_t bytes = 0;
    for (size_t i = 0; i < output->peekSliceCount(); ++i) {
        bytes += sliceBytes(*output->peekSlice(static_cast<int>(i)));
    }
    return bytes;
}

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
    const uint64_t bytes = expectedRawBytes(output);
    if (bytes < 1) {
        return;
    }
    const std::string rawPath = getRawPath();
    const long long size = fileSize(rawPath);
    if (size >= 0 && static_cast<uint64_t>(size) == bytes) {
        if (readRawFile(output, bytes)) {
            _loadedCount.store(static_cast<int>(output->peekSliceCount()));
            return;
        }
        removeFile(rawPath, "the pixel file could not be read whole; the pixels come from the DICOM files");
        for (size_t i = 0; i < output->peekSliceCount(); ++i) {
            isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
            if (!slice->pixelsLoaded) {
                std::memset(slice->pixels, 0, static_cast<size_t>(sliceBytes(*slice)));
            }
        }
    } else if (size >= 0) {
        removeFile(rawPath, ("the pixel file holds " + std::to_string(size) + " bytes where the series has " +
                             std::to_string(bytes))
                                .c_str());
    }
    startBackgroundLoad(output);
}

bool isBinReader::readRawFile(isImageData* output, uint64_t bytes)
{
    const std::string rawPath = getRawPath();
    std::FILE* file = std::fopen(rawPath.c_str(), "rb");
    if (file == nullptr) {
        cocos2d::log("isBinReader: cannot open the pixel file %s: %s", rawPath.c_str(), std::strerror(errno));
        return false;
    }
    bool whole = true;
    for (size_t i = 0; i < output->peekSliceCount() && whole; ++i) {
        isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
        const size_t size = static_cast<size_t>(sliceBytes(*slice));
        // Loaded pixels may be read elsewhere without a lock: never written again.
        if (slice->pixelsLoaded.load(std::memory_order_acquire)) {
            if (std::fseek(file, static_cast<long>(size), SEEK_CUR) != 0) {
                cocos2d::log("isBinReader: cannot skip slice %zu of the pixel file %s: %s", i, rawPath.c_str(),
                             std::strerror(errno));
                whole = false;
            }
            continue;
        }
        if (readRawBytes(file, slice->pixels, size) != size) {
            cocos2d::log("isBinReader: short read of slice %zu from the pixel file %s (%llu bytes expected): %s", i,
                         rawPath.c_str(), static_cast<unsigned long long>(bytes),
                         std::ferror(file) != 0 ? std::strerror(errno) : "the file ended early");
            whole = false;
        }
    }
    // Raised only when the whole file has been read: after a short read every
    // slice still empty comes from its DICOM file.
    for (size_t i = 0; i < output->peekSliceCount() && whole; ++i) {
        output->peekSlice(static_cast<int>(i))->pixelsLoaded.store(true, std::memory_order_release);
    }
    std::fclose(file);
    return whole;
}

dcmLoadingThread* isBinReader::makeLoader()
{
    return new dcmLoadingThread();
}

size_t isBinReader::readRawBytes(std::FILE* file, unsigned char* out, size_t size)
{
    return std::fread(out, 1, size, file);
}

size_t isBinReader::writeRawBytes(std::FILE* file, const unsigned char* bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, file);
}

void isBinReader::startBackgroundLoad(isImageData* output)
{
    if (_loader == nullptr) {
        _loader = makeLoader();
    } else {
        _loader->cancelAllRequests();
    }
    int loaded = 0;
    for (size_t i = 0; i < output->peekSliceCount(); ++i) {
        isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
        if (slice->pixelsLoaded) {
            ++loaded;
            continue;
        }
        auto* request = new loadingRequest(slice->filePath, foldedKey(slice->filePath), static_cast<int32_t>(i),
                                           static_cast<int32_t>(sliceValues(*slice)), this);
        if (!_loader->addRequest(request)) {
            cocos2d::log("isBinReader: the pixel loader refused the request for %s: it is stopping",
                         slice->filePath.c_str());
        }
        request->release();
    }
    _loadedCount.store(loaded);
}

void isBinReader::requestFile(cocos2d::Ref* requester, const std::string& path)
{
    dcmLoadingThread* loader = _loader;
    if (loader == nullptr) {
        return;
    }
    const uint32_t key = foldedKey(path);
    loader->prioritise(key, path);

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
    for (const Waiter& waiter : _waiters) {
        if (waiter.scope == requester && waiter.path == path) {
            return;
        }
    }
    _waiters.push_back({requester, key, path});
}

void isBinReader::onPixelsLoaded(loadingRequest* request)
{
    bool complete = false;
    {
        // Slices are neither freed nor rebuilt while this is held, so the
        // conversion can run without _lock while other workers go on.
        std::shared_lock<std::shared_mutex> storage(_storageLock);
        isSliceInfo* slice = claimSlice(request);
        if (slice == nullptr) {
            return;
        }
        const bool converted = isDcmReader::convertPixels(request->getPixels(), request->getLibraryType(),
                                                          request->getDecodedCount(), *slice);
        complete = publishSlice(request, slice, converted);
    }
    if (complete) {
        finishLoading(request);
    }
}

isSliceInfo* isBinReader::claimSlice(loadingRequest* request)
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
    if (!decodedTypeFits(slice->pixelType, request->getLibraryType()) ||
        sliceValues(*slice) != static_cast<uint64_t>(request->getDecodedCount())) {
        cocos2d::log("isBinReader: dropped the pixels of %s: %d values of decoded type %d cannot fill a slice of "
                     "%llu values of pixel type %d (the file changed since the series was scanned?)",
                     path.c_str(), request->getDecodedCount(), request->getLibraryType(),
                     static_cast<unsigned long long>(sliceValues(*slice)), slice->pixelType);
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

bool isBinReader::publishSlice(loadingRequest* request, isSliceInfo* slice, bool converted)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _filling.erase(std::find(_filling.begin(), _filling.end(), slice));
    const std::string& path = request->getName();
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
    slice->pixelsLoaded.store(true, std::memory_order_release);
    isImageData* output = _outputData;
    const int loaded = _loadedCount.fetch_add(1) + 1;
    const size_t sliceCount = output->peekSliceCount();
    auto* data = new NSUI::NSNotificationData();
    data->setIndexValue(static_cast<int32_t>(foldedKey(output->getDataKey())));
    data->setFloatValue(static_cast<float>(loaded) / static_cast<float>(sliceCount));
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_VOLUME_LOADING, data, nullptr, NSUI::kBatchQueue);
    data->release();
    tellWaiters(path);
    return static_cast<size_t>(loaded) >= sliceCount;
}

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
    std::vector<std::pair<const unsigned char*, size_t>> blocks;
    std::string rawPath;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        isImageData* output = _outputData;
        if (request->isCancelled() || output == nullptr || !_headerValid || output->peekSliceCount() == 0 ||
            static_cast<size_t>(_loadedCount.load()) < output->peekSliceCount()) {
            return;
        }
        rawPath = getRawPath();
        if (fileSize(rawPath) >= 0) {
            return;
        }
        for (size_t i = 0; i < output->peekSliceCount(); ++i) {
            const isSliceInfo* slice = output->peekSlice(static_cast<int>(i));
            if (!slice->pixelsLoaded) {
                return;
            }
            blocks.emplace_back(slice->pixels, static_cast<size_t>(sliceBytes(*slice)));
        }
    }
    if (writeRawFile(blocks, rawPath)) {
        NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_VOLUME_LOADED, nullptr, nullptr,
                                                                     NSUI::kFrameQueue);
    }
}

bool isBinReader::writeRawFile(const std::vector<std::pair<const unsigned char*, size_t>>& blocks,
                               const std::string& rawPath)
{
    const std::string partial = rawPath.substr(0, rawPath.size() - std::strlen(kRawEnding)) + kPartialRawEnding;
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        cocos2d::log("isBinReader: cannot write the pixel file %s: %s", partial.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    bool cancelled = false;
    for (size_t b = 0; b < blocks.size() && ok && !cancelled; ++b) {
        const unsigned char* bytes = blocks[b].first;
        size_t left = blocks[b].second;
        while (left > 0) {
            if (isRawWriteCancelled()) {
                cancelled = true;
                break;
            }
            const size_t size = std::min(left, kRawWriteBlockBytes);
            if (writeRawBytes(file, bytes, size) != size) {
                cocos2d::log("isBinReader: short write of the pixel file %s: %s", partial.c_str(),
                             std::strerror(errno));
                ok = false;
                break;
            }
            bytes += size;
            left -= size;
        }
    }
    if (cancelled || isRawWriteCancelled()) {
        cocos2d::log("isBinReader: stopped writing the pixel file %s: another series was opened", partial.c_str());
        cancelled = true;
        ok = false;
    }
    // On disk before the rename, so that the name never stands for less.
    if (ok && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) {
        cocos2d::log("isBinReader: cannot flush the pixel file %s: %s", partial.c_str(), std::strerror(errno));
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        cocos2d::log("isBinReader: cannot close the pixel file %s: %s", partial.c_str(), std::strerror(errno));
        ok = false;
    }
    if (ok && isRawWriteCancelled()) {
        cocos2d::log("isBinReader: stopped writing the pixel file %s: another series was opened", partial.c_str());
        ok = false;
    }
    if (ok && std::rename(partial.c_str(), rawPath.c_str()) != 0) {
        cocos2d::log("isBinReader: cannot rename %s to %s: %s", partial.c_str(), rawPath.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        std::remove(partial.c_str());
    }
    return ok;
}

bool isBinReader::isLoadingComplete() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_outputData == nullptr || _headerPath.empty() || !_headerValid) {
        return false;
    }
    const size_t sliceCount = _outputData->peekSliceCount();
    return sliceCount > 0 && static_cast<size_t>(_loadedCount.load()) >= sliceCount;
}

bool isBinReader::isRawFileExist() const
{
    return fileSize(getRawPath()) >= 0;
}

std::string isBinReader::getRawPath() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_headerPath.empty()) {
        return std::string();
    }
    // Never the header's own name, whatever the header is called.
    if (cocos2d::PathText::endsWith(_headerPath, kHeaderEnding)) {
        return _headerPath.substr(0, _headerPath.size() - std::strlen(kHeaderEnding)) + kRawEnding;
    }
    return _headerPath + kRawEnding;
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
    const isSliceInfo* slice = _outputData != nullptr ? _outputData->peekSlice(index) : nullptr;
    return slice != nullptr && slice->pixelsLoaded;
}

size_t isBinReader::getWaiterCount() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _waiters.size();
}

} // namespace isImageSDK
