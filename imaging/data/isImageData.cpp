#include "isImageData.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/Console.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace isImageSDK {

namespace {

constexpr size_t kHugePageBytes = 2u << 20;
// Below this a block holds few 2 MB pages.
constexpr uint64_t kHugePageBufferBytes = 8u << 20;

// Off unless asked for: on a machine whose memory went back to its host (a
// virtual machine with a balloon), the first load in a fresh process took
// 1.5 to 4 times longer with the advice, the kernel compacting memory to
// find 2 MB pages while the user waits; only later loads in the same
// process gained (bench/imaging/data/isBinReaderBench.cpp,
// BM_FirstLoadInFreshProcess).
std::atomic<bool>& hugePageAdvice()
{
    static std::atomic<bool> advise{false};
    return advise;
}

// a x b x c in 64 bits; false when the product does not fit.
bool multiplySize(uint64_t a, uint64_t b, uint64_t c, uint64_t& out)
{
    uint64_t ab = 0;
    return !__builtin_mul_overflow(a, b, &ab) && !__builtin_mul_overflow(ab, c, &out);
}

// The first write of a whole volume is mostly page faults: on 2 MB pages
// (where the kernel grants them) there are 512 times fewer. Only the 2 MB
// aligned inside of the block is advised, so nothing beside it changes.
void adviseHugePages(unsigned char* buffer, size_t bytes)
{
    const auto start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t first = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    const uintptr_t end = (start + bytes) & ~uintptr_t(kHugePageBytes - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE); // advice: its refusal changes nothing
    }
}

// Blocks of this size or more are mapped from the kernel for themselves:
// their pages come zeroed at the first touch. From the heap, calloc must
// clear what a freed block left there, and glibc serves even large blocks
// from the heap once a large one has been freed: for a volume stored slice
// by slice (over the buffer limit), opened a second time, that clearing
// took seconds before the first image.
constexpr uint64_t kMappedBufferBytes = 128u << 10;

// Before every buffer: how it was had, so that releaseBuffer gives it back
// the same way. 16 bytes keep the buffer as aligned as calloc's.
struct BufferHeader
{
    uint64_t mappedBytes; // the mapping's whole size, header page included; 0 from calloc
    uint64_t unused;
};
static_assert(sizeof(BufferHeader) == 16, "a buffer keeps calloc's alignment");

BufferHeader* headerOf(unsigned char* buffer)
{
    return reinterpret_cast<BufferHeader*>(buffer - sizeof(BufferHeader));
}

size_t pageBytes()
{
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

} // namespace

isImageData* isImageData::create()
{
    return createOwned(new (std::nothrow) isImageData());
}

isImageData::~isImageData()
{
    isImageData::cleanup();
}

void isImageData::cleanup()
{
    isFilterObject::cleanup();
    clearSlices();
}

bool isImageData::init()
{
    if (!isFilterObject::init()) {
        return false;
    }
    reset();
    return true;
}

isFilterObject* isImageData::getOutput()
{
    return nullptr;
}

void isImageData::createOutput()
{
}

unsigned char* isImageData::getScalarPointer()
{
    if (!_volume) {
        return nullptr;
    }
    update();
    return _voxels;
}

void isImageData::getSpacing(float out[3])
{
    updateGeometry();
    for (int i = 0; i < 3; ++i) {
        out[i] = _spacing[i];
    }
}

void isImageData::getDimensions(int out[3])
{
    updateGeometry();
    for (int i = 0; i < 3; ++i) {
        out[i] = _dimensions[i];
    }
}

isSliceInfo* isImageData::getSlice(int i)
{
    update();
    if (i < 0 || i >= _dimensions[2]) {
        return nullptr;
    }
    return peekSlice(i);
}

isSliceInfo* isImageData::peekSlice(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= _slices.size()) {
        return nullptr;
    }
    return _slices[static_cast<size_t>(i)].get();
}

bool isImageData::isVolume()
{
    updateGeometry();
    return _volume;
}

bool isImageData::isMonochrome1()
{
    update();
    if (_dimensions[2] < 1 || _slices.empty()) {
        return false;
    }
    return _slices.front()->greyCode >= 2;
}

void isImageData::getDefaultWindow(float& width, float& centre)
{
    update();
    if (_dimensions[2] > 0 && !_slices.empty()) {
        width = _slices.front()->windowWidth;
        centre = _slices.front()->windowCenter;
    }
}

void isImageData::clearSlices()
{
    // A record's pixels either point into the voxel buffer or are its own.
    const unsigned char* voxelsEnd = _voxels != nullptr ? _voxels + _voxelBytes : nullptr;
    for (auto& slice : _slices) {
        const bool inVoxels = _voxels != nullptr && slice->pixels >= _voxels && slice->pixels < voxelsEnd;
        if (!inVoxels) {
            releaseBuffer(slice->pixels);
        }
        slice->pixels = nullptr;
    }
    _slices.clear();
    releaseBuffer(_voxels);
    _voxels = nullptr;
    _voxelBytes = 0;
}

void isImageData::reset()
{
    clearSlices();
    resetFields();
}

void isImageData::resetFields()
{
    _infoText.clear();
    _imageToWorld = cocos2d::Mat4::IDENTITY;
    _spacing[0] = _spacing[1] = _spacing[2] = 1.0f;
    _dimensions[0] = _dimensions[1] = _dimensions[2] = 0;
    _volume = false;
    _ownsVoxels = false;
    _valid = false;
    _patientPosture = 0;
    _patientDirection = 0;
    _pixelType = IS_PIXEL_INT16;
    _dataKey.clear();
}

void isImageData::setHugePageAdvice(bool advise)
{
    hugePageAdvice().store(advise, std::memory_order_relaxed);
}

bool isImageData::getHugePageAdvice()
{
    return hugePageAdvice().load(std::memory_order_relaxed);
}

unsigned char* isImageData::allocateBuffer(uint64_t bytes) const
{
    if (bytes == 0 || bytes >= _bufferLimitBytes || bytes > std::numeric_limits<size_t>::max()) {
        return nullptr;
    }
    // Zero pages, not new[] and a fill: a large block costs nothing until a
    // slice is written, and a slice that never decodes still reads black.
    unsigned char* buffer = nullptr;
    if (bytes >= kMappedBufferBytes) {
        // The header has the page before the buffer to itself.
        const size_t mapped = static_cast<size_t>(bytes) + pageBytes();
        void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            return nullptr;
        }
        buffer = static_cast<unsigned char*>(map) + pageBytes();
        headerOf(buffer)->mappedBytes = mapped;
    } else {
        auto* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(bytes) + sizeof(BufferHeader), 1));
        if (block == nullptr) {
            return nullptr;
        }
        buffer = block + sizeof(BufferHeader);
    }
    if (bytes >= kHugePageBufferBytes && hugePageAdvice().load(std::memory_order_relaxed)) {
        adviseHugePages(buffer, static_cast<size_t>(bytes));
    }
    return buffer;
}

void isImageData::releaseBuffer(unsigned char* buffer)
{
    if (buffer == nullptr) {
        return;
    }
    const uint64_t mapped = headerOf(buffer)->mappedBytes;
    if (mapped > 0) {
        ::munmap(buffer - pageBytes(), static_cast<size_t>(mapped));
    } else {
        std::free(headerOf(buffer));
    }
}

void isImageData::postOutOfMemory() const
{
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::NOTIFY_OUT_OF_MEMORY, nullptr,
                                                                 nullptr, NSUI::kFrameQueue);
}

isSliceInfo* isImageData::addSlice(const int size[2], int frames, const float spacing[2], int pixelType,
                                   int posture, int direction, const cocos2d::Mat4& matrix)
{
    if (size == nullptr || spacing == nullptr) {
        cocos2d::log("isImageData::addSlice: refused a slice of '%s': no size or spacing given", getName().c_str());
        return nullptr;
    }
    const int width = size[0];
    const int height = size[1];
    if (width <= 0 || height <= 0 || frames <= 0 || frames > std::numeric_limits<int16_t>::max()) {
        cocos2d::log("isImageData::addSlice: refused a %d x %d slice of %d frames for '%s': sizes must be "
                     "positive and frames at most %d",
                     width, height, frames, getName().c_str(), std::numeric_limits<int16_t>::max());
        return nullptr;
    }
    if (!isValidPixelType(pixelType)) {
        cocos2d::log("isImageData::addSlice: refused a %d x %d slice for '%s': unknown pixel type %d", width,
                     height, getName().c_str(), pixelType);
        return nullptr;
    }

    _dimensions[0] = width;
    _dimensions[1] = height;
    _dimensions[2] += 1;
    _spacing[0] = spacing[0];
    _spacing[1] = spacing[1];
    _spacing[2] = 1.0f;
    _volume = false;
    _valid = true;
    _patientPosture = posture;
    _patientDirection = direction;
    _pixelType = pixelType;
    _imageToWorld = matrix;

    auto slice = std::make_unique<isSliceInfo>();
    slice->pixelType = pixelType;
    slice->width = width;
    slice->height = height;
    slice->frameCount = static_cast<int16_t>(frames);
    slice->spacingX = spacing[0];
    slice->spacingY = spacing[1];
    slice->patientPosture = posture;
    slice->patientDirection = direction;
    slice->sliceToWorld = matrix;

    uint64_t bytes = 0;
    const bool fits = multiplySize(static_cast<uint64_t>(width) * static_cast<uint64_t>(height),
                                   static_cast<uint64_t>(frames), bytesPerSample(pixelType), bytes);
    unsigned char* pixels = fits ? allocateBuffer(bytes) : nullptr;
    if (pixels == nullptr) {
        _dimensions[2] -= 1;
        if (_dimensions[2] < 1) {
            _valid = false;
        }
        cocos2d::log("isImageData::addSlice: no storage for a %d x %d x %d slice of pixel type %d for '%s' "
                     "(%llu bytes): at or above the %llu-byte limit, or out of memory",
                     width, height, frames, pixelType, getName().c_str(), static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(_bufferLimitBytes));
        postOutOfMemory();
        return nullptr;
    }
    slice->pixels = pixels;
    _ownsVoxels = false;
    _slices.push_back(std::move(slice));
    return _slices.back().get();
}

bool isImageData::isEverySliceLoaded() const
{
    for (const auto& slice : _slices) {
        if (!slice->pixelsLoaded.load(std::memory_order_acquire)) {
            return false;
        }
    }
    return true;
}

isSliceInfo* isImageData::copySlice(const isSliceInfo& src)
{
    const int size[2] = {src.width, src.height};
    const float spacing[2] = {src.spacingX, src.spacingY};
    isSliceInfo* slice = addSlice(size, src.frameCount, spacing, src.pixelType, src.patientPosture,
                                  src.patientDirection, src.sliceToWorld);
    if (slice == nullptr) {
        return nullptr;
    }
    slice->copyFrom(src);
    // A copy keeps what the reader knew about the source's geometry.
    slice->hasPixelSpacing = src.hasPixelSpacing;
    slice->hasPosition = src.hasPosition;
    const size_t bytes = static_cast<size_t>(src.width) * static_cast<size_t>(src.height) *
                         static_cast<size_t>(src.frameCount) * bytesPerSample(src.pixelType);
    // The flag first: pixels still being filled by the loader are not read.
    const bool loaded = src.pixelsLoaded.load(std::memory_order_acquire);
    if (loaded && src.pixels != nullptr) {
        std::memcpy(slice->pixels, src.pixels, bytes);
    }
    slice->pixelsLoaded = loaded;
    return slice;
}

bool isImageData::allocateVolume(const int dims[3], const float spacing[3], int pixelType, int posture,
                                 int direction, const cocos2d::Mat4& matrix)
{
    reset();
    if (dims == nullptr || spacing == nullptr) {
        cocos2d::log("isImageData::allocateVolume: refused a volume for '%s': no dimensions or spacing given",
                     getName().c_str());
        return false;
    }
    const int x = dims[0];
    const int y = dims[1];
    const int z = dims[2];
    if (x <= 0 || y <= 0 || z <= 0) {
        cocos2d::log("isImageData::allocateVolume: refused a %d x %d x %d volume for '%s': dimensions must be "
                     "positive",
                     x, y, z, getName().c_str());
        return false;
    }
    if (!isValidPixelType(pixelType)) {
        cocos2d::log("isImageData::allocateVolume: refused a %d x %d x %d volume for '%s': unknown pixel type %d",
                     x, y, z, getName().c_str(), pixelType);
        return false;
    }

    _dimensions[0] = x;
    _dimensions[1] = y;
    _dimensions[2] = z;
    for (int i = 0; i < 3; ++i) {
        _spacing[i] = spacing[i];
    }
    _volume = z >= 2;
    _valid = true;
    _patientPosture = posture;
    _patientDirection = direction;
    _pixelType = pixelType;
    _imageToWorld = matrix;

    _slices.reserve(static_cast<size_t>(z));
    for (int i = 0; i < z; ++i) {
        auto slice = std::make_unique<isSliceInfo>();
        slice->pixelType = pixelType;
        slice->width = x;
        slice->height = y;
        slice->frameCount = 1;
        slice->spacingX = spacing[0];
        slice->spacingY = spacing[1];
        slice->patientPosture = posture;
        slice->patientDirection = direction;
        cocos2d::Mat4 step;
        cocos2d::Mat4::createTranslation(0.0f, 0.0f, static_cast<float>(i) * spacing[2], &step);
        cocos2d::Mat4::multiply(matrix, step, &slice->sliceToWorld);
        _slices.push_back(std::move(slice));
    }

    const uint64_t sampleBytes = bytesPerSample(pixelType);
    const uint64_t sliceBytes = static_cast<uint64_t>(x) * static_cast<uint64_t>(y) * sampleBytes;
    uint64_t volumeBytes = 0;
    const bool volumeFits = multiplySize(static_cast<uint64_t>(x) * static_cast<uint64_t>(y),
                                         static_cast<uint64_t>(z), sampleBytes, volumeBytes);
    if (_volume && volumeFits) {
        _voxels = allocateBuffer(volumeBytes);
        if (_voxels != nullptr) {
            _voxelBytes = volumeBytes;
            for (int i = 0; i < z; ++i) {
                _slices[static_cast<size_t>(i)]->pixels = _voxels + static_cast<size_t>(i) * sliceBytes;
            }
            _ownsVoxels = true;
            return true;
        }
    }

    // One slice, a volume at or over the limit, or no single buffer to be
    // had: every slice gets its own.
    for (auto& slice : _slices) {
        slice->pixels = allocateBuffer(sliceBytes);
        if (slice->pixels == nullptr) {
            cocos2d::log("isImageData::allocateVolume: no storage for the %d x %d slices of a %d-slice volume of "
                         "pixel type %d for '%s' (%llu bytes each): at or above the %llu-byte limit, or out of "
                         "memory",
                         x, y, z, pixelType, getName().c_str(), static_cast<unsigned long long>(sliceBytes),
                         static_cast<unsigned long long>(_bufferLimitBytes));
            reset();
            postOutOfMemory();
            return false;
        }
    }
    _ownsVoxels = false;
    return true;
}

} // namespace isImageSDK
