/*
 * Opens one DICOM file for its image and serves tag values, decoded pixels and a PNG rendering
 * from it. setFile comes first, and the other readers fail while no dataset is open. Decoded
 * pixels go into a buffer that the object owns and may keep from file to file, whereas the PNG
 * path renders through DCMTK's DicomImage and leaves that buffer alone.
 */
#include "dcmReader.h"

#include "dcmCallbacks.h"
#include "detail/dcmDataset.h"
#include "detail/dcmGuard.h"
#include "detail/dcmPixelDecoder.h"
#include "detail/dcmUtf8.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmimgle/dcmimage.h"

#include <vector>

namespace dcmSDK {

dcmReader::dcmReader() = default;
dcmReader::~dcmReader() = default;

bool dcmReader::setFile(const char* path)
{
    // A buffer up to kKeptPixelBytes is kept for the next file; a larger one is freed so that one
    // big image does not hold its memory. Pointer and capacity must change together, because
    // decode receives both.
    if (_pixelCapacity > kKeptPixelBytes) {
        _pixels.reset();
        _pixelCapacity = 0;
    }
    _dataset = dcmDataset::openFile(path, _language, dcmFileCheck::Purpose::images);
    return _dataset != nullptr;
}

void dcmReader::setLanguage(LanguageType language)
{
    _language = language;
    if (_dataset)
        _dataset->setLanguage(language);
}

bool dcmReader::readDicomTagString(unsigned short group, unsigned short element, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return false;
    // Emptied before the lookup, so a caller with a usable buffer finds "" there when the tag
    // cannot be read.
    buffer[0] = '\0';
    std::string text;
    if (!_dataset || !_dataset->readText(group, element, text))
        return false;
    dcmUtf8::copyTo(text, buffer, size_t(size));
    return true;
}

bool dcmReader::readDicomTagUint16(unsigned short group, unsigned short element, unsigned short& value)
{
    return _dataset && _dataset->readUint16(group, element, value);
}

bool dcmReader::readDicomPixelType(PixelType& type)
{
    int code = 0;
    if (!_dataset || !dcmPixelDecoder::pixelType(*_dataset, code))
        return false;
    type = static_cast<PixelType>(code);
    return true;
}

// The returned memory belongs to this object: the caller must not free it, nor use it after a
// later setFile or decode, which may release or overwrite it.
char* dcmReader::readDicomPixelPointer(PixelType& type, int& count)
{
    count = 0;
    int code = 0;
    if (!_dataset || !dcmPixelDecoder::decode(*_dataset, _pixels, _pixelCapacity, code, count))
        return nullptr;
    type = static_cast<PixelType>(code);
    return _pixels.get();
}

bool dcmReader::convertToPngFile(const char* path, bool useFileWindow)
{
    // renderPng uses the dataset without checking it, so it must be reached through here.
    if (!_dataset || path == nullptr) {
        dcmCallbacks::log("convert to PNG: no file open");
        return false;
    }
    return dcmGuard::callOnFile("convert to PNG", _dataset->getPath(),
                                [&]() { return renderPng(path, useFileWindow); });
}

bool dcmReader::renderPng(const char* path, bool useFileWindow)
{
    const char* source = _dataset->getPath().c_str();
    DcmDataset* data = _dataset->getDataset();
    // Loads one frame, starting at frame 0, so a multi-frame file yields its first image.
    DicomImage image(data, data->getOriginalXfer(), CIF_UsePartialAccessToPixelData, 0, 1);
    if (image.getStatus() != EIS_Normal) {
        dcmCallbacks::log("convert %s to PNG: %s", source, DicomImage::getString(image.getStatus()));
        return false;
    }
    if (image.isMonochrome()) {
        // The file's first window is used only if asked for, present and accepted; otherwise the
        // full range from smallest to largest pixel value is shown.
        const bool windowed = useFileWindow && image.getWindowCount() > 0 && image.setWindow(0);
        if (!windowed)
            image.setMinMaxWindow(0);
    }
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    // Eight bits per sample, colour interleaved by pixel. The memory belongs to image, so it is
    // copied out before image goes away.
    const auto* output = static_cast<const unsigned char*>(image.getOutputData(8, 0, 0));
    if (output == nullptr || width <= 0 || height <= 0) {
        dcmCallbacks::log("convert %s to PNG: rendering failed: %s", source, DicomImage::getString(image.getStatus()));
        return false;
    }
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<unsigned char> rgb(pixels * 3);
    if (image.isMonochrome()) {
        // Grey has one byte per pixel and is tripled: pixel 2 fills bytes 6, 7 and 8.
        for (size_t i = 0; i < pixels; ++i)
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = output[i];
    } else {
        std::copy(output, output + pixels * 3, rgb.begin());
    }
    if (!dcmCallbacks::savePng(width, height, rgb.data(), path)) {
        dcmCallbacks::log("convert %s to PNG: writing %s failed", source, path);
        return false;
    }
    return true;
}

} // namespace dcmSDK
