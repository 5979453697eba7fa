// isImageData: the image every reader and filter produces. Either a volume
// (equally spaced slices over one contiguous voxel buffer) or a series (an
// ordered list of independent 2D slices, each with its own size, geometry and
// metadata). It is the output node of its producer in the pipeline, so
// consumers pull it (update / updateGeometry) before reading.
//
// Storage limit: no single pixel buffer may reach the per-buffer limit
// (kMaxBufferBytes). A volume over it is stored slice by slice (no scalar
// pointer then); a slice over it is refused. Pixel storage that cannot be
// had posts NOTIFY_OUT_OF_MEMORY (2035) once per failure; sizes of 0 or less
// (a corrupt file or cache record) are refused without that post.
//
// Voxel grid: x along columns, y along rows, z along the slice stack, slice
// k's pixels start k x (x x y) samples into the voxel buffer. imageToWorld
// maps the grid's millimetres (index x spacing) into patient space.
//
// Owner: its producer (a filter or reader) owns it as its output; viewers
// hold references. create() hands it over with one reference and WITHOUT
// autorelease. The image data owns its slice records and every pixel buffer.
// Threads: built and read on the thread of its producer's pull (the series
// loader's worker first, then the main loop); the background pixel loader
// fills the pixels of records not yet loaded, then raises their atomic
// pixelsLoaded flag, which readers check before reading pixels. Records never
// move while the list lives, so slice pointers stay valid until it is
// cleared. The 2035 `NOTIFY_OUT_OF_MEMORY` post may come from a worker.
#pragma once

#include "isFilterObject.h"
#include "isImageTypes.h"
#include "isSliceInfo.h"

#include "math/Mat4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace isImageSDK {

class isImageData : public isFilterObject
{
public:
    // 579.24 MB: the largest buffer is one byte less.
    static constexpr uint64_t kMaxBufferBytes = 607376096;

    // Owned by the caller, not autoreleased; null when init fails. Normally
    // only a filter's createOutput makes one.
    static isImageData* create();

    // Pipeline clean-up, then clearSlices.
    void cleanup() override;
    // Id -1, empty name, flags down, no links, then reset; true.
    bool init() override;
    // An image data never makes an output.
    isFilterObject* getOutput() override;
    void createOutput() override;

    // Null for anything but a volume in one buffer; pulls the data first.
    unsigned char* getScalarPointer();
    // Pull the geometry, then copy x, y, z.
    void getSpacing(float out[3]);
    void getDimensions(int out[3]);
    // Pulls the data; null unless 0 <= i < z.
    isSliceInfo* getSlice(int i);
    // The producer's own access while it fills the data: no pull (a pull
    // from inside the producer's stages would run them again).
    isSliceInfo* peekSlice(int i) const;
    size_t peekSliceCount() const { return _slices.size(); }
    // Whether every record's pixels are complete (the background loader may
    // still be filling some); no pull.
    bool isEverySliceLoaded() const;
    // Pulls the geometry.
    bool isVolume();
    // Pulls the data; true when the first slice shows grey inverted.
    bool isMonochrome1();
    // Pulls the data; copies the first slice's window, else leaves both.
    void getDefaultWindow(float& width, float& centre);

    // Read as stored, without a pull.
    bool isValid() const { return _valid; }
    bool ownsVoxels() const { return _ownsVoxels; }
    int32_t getPixelType() const { return _pixelType; }
    int32_t getPatientPosture() const { return _patientPosture; }
    int32_t getPatientDirection() const { return _patientDirection; }
    const cocos2d::Mat4& getImageToWorld() const { return _imageToWorld; }

    std::string getDataKey() const { return _dataKey; }
    void setDataKey(const std::string& key) { _dataKey = key; }
    void setInfoText(const std::string& text) { _infoText = text; }
    const std::string* getInfoText() const { return &_infoText; }

    // Frees every record and pixel buffer; leaves sizes, spacing and flags.
    void clearSlices();
    // Back to an empty image: identity matrix, spacing 1, sizes 0, flags
    // down, pixel type int16, no key or text. Frees what clearSlices frees.
    void reset();
    // Appends a slice with its own zeroed pixel buffer and makes the
    // data a series. Null for a size, frame count or pixel type that cannot
    // be (nothing changes), or when the buffer cannot be had (2035 `NOTIFY_OUT_OF_MEMORY` posted).
    isSliceInfo* addSlice(const int size[2], int frames, const float spacing[2], int pixelType, int posture,
                          int direction, const cocos2d::Mat4& matrix);
    // addSlice with src's geometry, then its metadata and pixels (zeros when
    // src has none) and its pixels-loaded flag.
    isSliceInfo* copySlice(const isSliceInfo& src);
    // Replaces the content with a zeroed volume of dims; slice i lies at
    // matrix x T(0, 0, i x spacing z). One buffer when it stays below the
    // limit, else a buffer per slice. False for dims or a pixel type that
    // cannot be (no post), or when storage cannot be had (2035 `NOTIFY_OUT_OF_MEMORY` posted); the
    // data is then empty.
    bool allocateVolume(const int dims[3], const float spacing[3], int pixelType, int posture, int direction,
                        const cocos2d::Mat4& matrix);

    // The per-buffer limit in bytes; tests lower it to reach the slice-by-
    // slice storage and the 2035 `NOTIFY_OUT_OF_MEMORY` path without gigabytes of memory.
    void setBufferLimitBytes(uint64_t limit) { _bufferLimitBytes = limit; }
    uint64_t getBufferLimitBytes() const { return _bufferLimitBytes; }

    // Whether pixel buffers of 8 MB or more are advised onto 2 MB pages,
    // for the whole process (any thread; buffers allocated later follow).
    // The pixels are the same either way: only the time of the first write
    // changes. The benchmarks set it to measure both.
    static void setHugePageAdvice(bool advise);
    static bool getHugePageAdvice();

protected:
    isImageData() = default;
    ~isImageData() override;

private:
    // Zeroed; null when bytes reach the limit or the allocation fails.
    // Every pixel buffer is released by releaseBuffer and nothing else.
    unsigned char* allocateBuffer(uint64_t bytes) const;
    static void releaseBuffer(unsigned char* buffer);
    void postOutOfMemory() const;
    void resetFields();

    cocos2d::Mat4 _imageToWorld;
    unsigned char* _voxels = nullptr; // owned when not null
    uint64_t _voxelBytes = 0;
    float _spacing[3] = {1.0f, 1.0f, 1.0f};
    int32_t _dimensions[3] = {0, 0, 0};
    bool _volume = false;
    bool _ownsVoxels = false;
    bool _valid = false;
    int32_t _patientPosture = 0;
    int32_t _patientDirection = 0;
    int32_t _pixelType = IS_PIXEL_INT16;
    // Each record on the heap: appending never moves a record.
    std::vector<std::unique_ptr<isSliceInfo>> _slices;
    std::string _dataKey;
    std::string _infoText;
    uint64_t _bufferLimitBytes = kMaxBufferBytes;
};

} // namespace isImageSDK
