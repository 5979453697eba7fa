// isDcmReader: reads one DICOM file into an image data of exactly one slice
// record with its pixels (a saved favourite image, a single file opened on
// its own). It heads a pipeline: setFileName, then update() on the reader and
// read getOutput(); the output is empty when the file cannot be shown (not
// readable, no Rows or Columns, no pixels, or bits and decoded type that no
// pixel type stands for). Nothing else is reported.
//
// Stored values: 8-bit and RGB pixels as decoded; 16-bit grey either as
// decoded (slope 1, intercept 0) or rescaled to value x slope + intercept,
// truncated toward zero and held to the range of the chosen type; PET and
// fractional rescales as float. convertPixels is that rule, shared with the
// background pixel loader.
//
// Owner: create() hands the reader to the caller with one reference and
// WITHOUT autorelease; the caller releases it (its output with it, unless the
// caller kept a reference of its own).
// Threads: one thread pulls a reader at a time (as every filter).
#pragma once

#include "isImageFilter.h"
#include "isSliceInfo.h"

#include <string>

namespace isImageSDK {

class isDcmReader : public isImageFilter
{
public:
    // Owned by the caller, not autoreleased; null when init fails.
    static isDcmReader* create();

    // Id -1, empty name, no links, flags down, no file.
    bool init() override;
    // The whole reading: tags, geometry and pixels into the output.
    void updateGeometry() override;
    bool isReader() const override;

    // Raises both modified flags, so that the next update reads the file.
    void setFileName(const std::string& path);
    const std::string& getFileName() const { return _path; }

    // Writes decoded pixels into slice.pixels, which must hold width x
    // height x frameCount values of slice.pixelType. source holds count
    // values of libraryType (0 one byte, 1 two bytes, 2 RGB); missing values
    // stay as they are. 16-bit values are read as signed when the slice's
    // grey code says so, and rescaled with its slope and intercept. False
    // when the slice's type cannot be made from libraryType.
    static bool convertPixels(const char* source, int libraryType, int count, isSliceInfo& slice);
    // The same for count decoded 16-bit grey values (libraryType 1) that
    // already lie in the slice's storage at values (all of it, or a part as
    // it arrives): they become the stored values where they are. False, with
    // nothing done, when the slice's type is not 16 bits.
    static bool convertPixelsInPlace(unsigned char* values, size_t count, const isSliceInfo& slice);

protected:
    isDcmReader() = default;
    ~isDcmReader() override = default;

private:
    void readFile(isImageData* output);

    std::string _path;
};

} // namespace isImageSDK
