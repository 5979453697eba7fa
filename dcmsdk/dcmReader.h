// dcmReader: reads one DICOM file at a time: its tags as UTF-8 text or
// numbers, its pixel type from the header, and its decoded pixels. setFile
// parses the header only; Pixel Data is read from the file when it is asked
// for, so a scan of many headers never touches pixels.
// Owner: its user, on the stack or as a member (one per pixel-loader worker).
// Threads: one object is used by one thread at a time; separate objects may
// be used on separate threads at once.
#pragma once

#include "dcmLanguage.h"

#include <cstddef>
#include <memory>

namespace dcmSDK {

class dcmDataset;

class dcmReader
{
public:
    enum PixelType
    {
        PIXEL_UINT8 = 0,  // one byte a value (8 bits allocated)
        PIXEL_INT16 = 1,  // two bytes a value (16 bits allocated), signed or not
        PIXEL_RGB24 = 2,  // three bytes a pixel, interleaved R, G, B
    };

    dcmReader();
    virtual ~dcmReader();
    dcmReader(const dcmReader&) = delete;
    dcmReader& operator=(const dcmReader&) = delete;

    // False when the file is missing, not DICOM, cannot be parsed, is a
    // DICOMDIR, or is refused as malformed (see dcmFileCheck). Nothing that
    // DCMTK throws on a file leaves this class: the call answers false.
    bool setFile(const char* path);
    void setLanguage(LanguageType language);

    // The value as UTF-8 text, multiple values joined by "\", without padding
    // blanks, cut to fit size - 1 bytes on a character boundary. Looks at the
    // top level first, then inside sequences (never for image geometry and
    // pixel description elements). False when absent or empty.
    bool readDicomTagString(unsigned short group, unsigned short element, char* buffer, int size);
    // US values; decimal and integer strings (such as Trigger Time) are parsed.
    bool readDicomTagUint16(unsigned short group, unsigned short element, unsigned short& value);
    // Decided from the header alone; false when no decoder exists for the file.
    bool readDicomPixelType(PixelType& type);
    // Decodes every frame into one buffer, frame after frame, row-major.
    // count is columns x rows x frames (pixels, also for colour). Monochrome
    // values are as stored: masked to Bits Stored and sign-extended per Pixel
    // Representation, never rescaled or windowed. The buffer belongs to this
    // object until the next setFile or its destruction. Null on failure.
    // The buffer is reused by the next file's decoding when it is large
    // enough, so a reader going through a series allocates it once.
    char* readDicomPixelPointer(PixelType& type, int& count);

    // Renders the first frame to 8-bit RGB (the file's first window when
    // useFileWindow is true and it has one, else the pixel range) and hands
    // it to the save-PNG hook with path. False when rendering or saving fails.
    bool convertToPngFile(const char* path, bool useFileWindow);

    // A decode buffer up to this size is kept for the next file; a larger
    // one (a long multi-frame file) is given back at the next setFile.
    static constexpr size_t kKeptPixelBytes = 32u << 20;

private:
    bool renderPng(const char* path, bool useFileWindow);

    std::unique_ptr<dcmDataset> _dataset;
    // The decode buffer, kept from file to file up to kKeptPixelBytes.
    std::unique_ptr<char[]> _pixels;
    size_t _pixelCapacity = 0;
    LanguageType _language = LanguageType::ENGLISH;
};

} // namespace dcmSDK
