/*
 * Turns a dataset's pixel data into one buffer of 8-bit grey, 16-bit grey or 8-bit RGB. pixelType
 * and decode start with the same steps: read the header, choose the output type, and look for a
 * decoder. decode then computes and bounds the sizes, reads the frames one after another through
 * DCMTK, and converts them: grey in place, palette images and most colour from a raw copy.
 * Failures are logged with the file's path and returned as false.
 */
#include "dcmPixelDecoder.h"

#include "dcmCallbacks.h"
#include "detail/dcmDataset.h"
#include "detail/dcmGuard.h"
#include "detail/dcmStoredValues.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dccodec.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcelem.h"
#include "dcmtk/dcmdata/dcfcache.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace dcmSDK {

namespace {

// These numbers reach the caller through the type parameter, so changing them changes the
// interface.
constexpr int typeGrey8 = 0;
constexpr int typeGrey16 = 1;
constexpr int typeRgb = 2;

// Rounds to the nearest whole number and holds it within a byte: 28.59 gives 29, -3.2 gives 0 and
// 300 gives 255.
inline Uint8 clampByte(double value)
{
    return static_cast<Uint8>(std::min(255.0, std::max(0.0, std::floor(value + 0.5))));
}

enum class ColourModel
{
    rgb,
    ybrFull,
    ybrPartial,
};

// Turns one pixel of three 8-bit samples into RGB. For ybrFull, Y 100, Cb 128 and Cr 228 give cr =
// 100, so red is 240.2, green 28.59 and blue 100, stored as 240, 29 and 100.
void toRgb(ColourModel model, Uint32 a, Uint32 b, Uint32 c, Uint8* out)
{
    if (model == ColourModel::rgb) {
        out[0] = static_cast<Uint8>(a);
        out[1] = static_cast<Uint8>(b);
        out[2] = static_cast<Uint8>(c);
        return;
    }
    const double cb = double(b) - 128.0;
    const double cr = double(c) - 128.0;
    if (model == ColourModel::ybrFull) {
        const double y = a;
        out[0] = clampByte(y + 1.402 * cr);
        out[1] = clampByte(y - 0.344136 * cb - 0.714136 * cr);
        out[2] = clampByte(y + 1.772 * cb);
        return;
    }
    // Partial range luma runs from 16 to 235 and is stretched to the full byte: 16 gives 0, and
    // 235 gives 219 * 1.164384, about 255.
    const double y = 1.164384 * (double(a) - 16.0);
    out[0] = clampByte(y + 1.596027 * cr);
    out[1] = clampByte(y - 0.391762 * cb - 0.812968 * cr);
    out[2] = clampByte(y + 2.017232 * cb);
}

// Maps a photometric name to the conversion it needs; false for any other name, the empty one
// included. The YBR_RCT and YBR_ICT names count as RGB because the JPEG 2000 decoder has already
// undone that transform.
bool colourModelOf(const std::string& name, ColourModel& model, bool& subsampled, bool encapsulated)
{
    subsampled = false;
    if (name == "RGB" || name == "YBR_RCT" || name == "YBR_ICT") {
        model = ColourModel::rgb;
        return true;
    }
    if (name == "YBR_FULL" || name == "YBR_FULL_422") {
        model = ColourModel::ybrFull;
        // Only native data still has its chroma subsampled here; decoders hand back three full
        // samples for each pixel.
        subsampled = name == "YBR_FULL_422" && !encapsulated;
        return true;
    }
    if (name == "YBR_PARTIAL_422" || name == "YBR_PARTIAL_420") {
        model = ColourModel::ybrPartial;
        subsampled = !encapsulated;
        return true;
    }
    return false;
}

// The header values that decide how pixels are read and converted. read must succeed first, then
// outputType and hasDecoder decide whether to go on. After the first two, rows, columns and frames
// are at least 1, and the stored bits lie within the allocated ones.
struct PixelHeader
{
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samples = 1;
    Uint16 bitsAllocated = 0;
    Uint16 bitsStored = 0;
    Uint16 highBit = 0;
    Uint16 pixelRepresentation = 0;
    Uint16 planar = 0;
    Sint32 frames = 1;
    std::string photometric;
    E_TransferSyntax syntax = EXS_Unknown;

    bool isPalette() const { return photometric == "PALETTE COLOR"; }
    bool isEncapsulated() const { return DcmXfer(syntax).isEncapsulated(); }
    size_t pixelsPerFrame() const { return size_t(rows) * columns; }

    // Through the dataset's top-level index, each value as DCMTK's
    // findAndGet of it gives it: zero (or empty) when absent or unreadable.
    bool read(const dcmDataset& dataset, std::string& reason)
    {
        if (!dataset.isOpen()) {
            reason = "no dataset";
            return false;
        }
        if (dataset.findTopLevel(0x7FE0, 0x0010) == nullptr) {
            reason = "no Pixel Data";
            return false;
        }
        if (!readUint16(dataset, DCM_Rows, rows) || !readUint16(dataset, DCM_Columns, columns) || rows == 0 ||
            columns == 0) {
            reason = "no Rows or Columns";
            return false;
        }
        if (!readUint16(dataset, DCM_BitsAllocated, bitsAllocated)) {
            reason = "no Bits Allocated";
            return false;
        }
        // These three are optional and become zero when absent: unsigned values and interleaved
        // samples are then assumed, while zero samples are refused by outputType.
        readUint16(dataset, DCM_SamplesPerPixel, samples);
        readUint16(dataset, DCM_PixelRepresentation, pixelRepresentation);
        readUint16(dataset, DCM_PlanarConfiguration, planar);
        // A missing or impossible value means that all allocated bits are used: 0 or 20 stored of
        // 16 allocated becomes 16.
        if (!readUint16(dataset, DCM_BitsStored, bitsStored) || bitsStored == 0 || bitsStored > bitsAllocated)
            bitsStored = bitsAllocated;
        // The stored bits must fit below the high bit, or BitLayout's shift would wrap below zero.
        // With 12 bits stored, a high bit of 10 leaves room for 11 only and is replaced by 11.
        if (!readUint16(dataset, DCM_HighBit, highBit) || highBit >= bitsAllocated || highBit + 1 < bitsStored)
            highBit = bitsStored - 1;
        DcmElement* element = dataset.findTopLevel(DCM_NumberOfFrames.getGroup(), DCM_NumberOfFrames.getElement());
        if (element == nullptr || element->getSint32(frames).bad() || frames < 1)
            frames = 1;
        OFString text;
        element = dataset.findTopLevel(DCM_PhotometricInterpretation.getGroup(),
                                       DCM_PhotometricInterpretation.getElement());
        // Left empty when absent; outputType accepts that for one sample and treats it as grey.
        if (element != nullptr && element->getOFString(text, 0).good())
            photometric = text.c_str();
        syntax = static_cast<E_TransferSyntax>(dataset.getOriginalTransferSyntax());
        return true;
    }

    static bool readUint16(const dcmDataset& dataset, const DcmTagKey& key, Uint16& value)
    {
        DcmElement* element = dataset.findTopLevel(key.getGroup(), key.getElement());
        if (element != nullptr && element->getUint16(value, 0).good())
            return true;
        // Overwrites the field's default, so an absent value reads as zero.
        value = 0;
        return false;
    }

    // Decided from the header: what readDicomPixelPointer will hand out.
    bool outputType(int& type, std::string& reason) const
    {
        // Besides choosing the output, this limits the stored bits to 16, so that BitLayout's
        // 32-bit shifts stay in range.
        if (bitsAllocated != 8 && bitsAllocated != 16) {
            reason = "Bits Allocated " + std::to_string(bitsAllocated) + " is not 8 or 16";
            return false;
        }
        // Must come before the grey test, which would refuse this photometric name. One stored
        // index becomes three bytes of output.
        if (samples == 1 && isPalette()) {
            type = typeRgb;
            return true;
        }
        if (samples == 3) {
            // What the decoders hand back is converted below; a model or a
            // chroma layout we cannot convert is refused here, at scan time.
            ColourModel model;
            bool subsampled = false;
            if (!colourModelOf(photometric, model, subsampled, isEncapsulated())) {
                reason = "colour model \"" + photometric + "\" is not supported";
                return false;
            }
            if (subsampled && (bitsAllocated != 8 || (columns & 1))) {
                reason = "subsampled colour needs 8 bits and an even number of columns";
                return false;
            }
            type = typeRgb;
            return true;
        }
        if (samples != 1) {
            reason = "Samples per Pixel " + std::to_string(samples);
            return false;
        }
        if (!photometric.empty() && photometric != "MONOCHROME1" && photometric != "MONOCHROME2") {
            reason = "photometric interpretation " + photometric + " with one sample";
            return false;
        }
        type = bitsAllocated == 8 ? typeGrey8 : typeGrey16;
        return true;
    }

    bool hasDecoder(std::string& reason) const
    {
        const DcmXfer transfer(syntax);
        // Native data needs no codec. For encapsulated data the registered codecs are asked, so
        // they must be registered before a file is judged here.
        if (!transfer.isEncapsulated() || DcmCodecList::canChangeCoding(syntax, EXS_LittleEndianExplicit))
            return true;
        reason = std::string("no decoder for ") + transfer.getXferName();
        return false;
    }
};

// Reads sample i of a raw frame buffer in the width of Bits Allocated.
inline Uint32 rawSample(const Uint8* raw, size_t i, Uint16 bitsAllocated)
{
    if (bitsAllocated == 8)
        return raw[i];
    // Copied bytewise because raw is a byte buffer; the value is taken in the machine's own byte
    // order.
    Uint16 value;
    std::memcpy(&value, raw + 2 * i, sizeof(value));
    return value;
}

// Cuts the stored bits out of a raw sample. With 12 bits stored and high bit 15, shift is 4, mask
// 0xFFF and signBit 0x800, so raw 0xABC0 gives 0xABC. It relies on the header having been
// corrected by read and accepted by outputType.
struct BitLayout
{
    unsigned int shift;
    Uint32 mask;
    Uint32 signBit;

    explicit BitLayout(const PixelHeader& header)
        : shift(header.highBit + 1u - header.bitsStored)
        , mask((1u << header.bitsStored) - 1u)
        , signBit(1u << (header.bitsStored - 1u))
    {
    }

    Uint32 stored(Uint32 raw) const { return (raw >> shift) & mask; }
};

// Converts frames lying frameBytes apart in raw to RGB frames of three bytes a pixel in out,
// without gaps between them.
bool convertColour(const PixelHeader& header, const std::string& colourName, const Uint8* raw, size_t frameBytes,
                   Uint8* out, std::string& reason)
{
    ColourModel model;
    bool subsampled = false;
    // Looked up again because colourName may come from the decoder and differ from the name
    // outputType has seen.
    if (!colourModelOf(colourName, model, subsampled, header.isEncapsulated())) {
        reason = "colour model " + colourName + " is not supported";
        return false;
    }
    const BitLayout bits(header);
    // Keeps the top 8 of the stored bits: with 12 stored, 4095 >> 4 gives 255. Values of 8 bits or
    // fewer are not scaled up.
    const auto to8 = [&](Uint32 value) {
        value = bits.stored(value);
        return header.bitsStored > 8 ? value >> (header.bitsStored - 8) : value;
    };
    const size_t pixels = header.pixelsPerFrame();
    for (Sint32 frame = 0; frame < header.frames; ++frame) {
        const Uint8* source = raw + frameBytes * size_t(frame);
        Uint8* target = out + pixels * 3 * size_t(frame);
        if (subsampled) {
            // Two pixels share one Cb and one Cr: Y0 Y1 Cb Cr.
            if (header.bitsAllocated != 8 || (header.columns & 1)) {
                reason = "subsampled colour needs 8 bits and an even number of columns";
                return false;
            }
            // Pair 1 reads source bytes 4 to 7 and writes target bytes 6 to 11.
            for (size_t pair = 0; pair < pixels / 2; ++pair) {
                const Uint8* group = source + pair * 4;
                toRgb(model, to8(group[0]), to8(group[2]), to8(group[3]), target + pair * 6);
                toRgb(model, to8(group[1]), to8(group[2]), to8(group[3]), target + pair * 6 + 3);
            }
            continue;
        }
        for (size_t p = 0; p < pixels; ++p) {
            Uint32 sample[3];
            for (int c = 0; c < 3; ++c) {
                // Planar frames hold one whole plane after another. In a frame of 4 pixels, green
                // of pixel 2 is at 1 * 4 + 2 = 6 when planar and at 2 * 3 + 1 = 7 when
                // interleaved.
                const size_t index = header.planar == 1 ? size_t(c) * pixels + p : p * 3 + size_t(c);
                sample[c] = to8(rawSample(source, index, header.bitsAllocated));
            }
            toRgb(model, sample[0], sample[1], sample[2], target + p * 3);
        }
    }
    return true;
}

// One colour's table, reduced to 8 bits. After a successful read it has at least one entry, which
// the clamped look-up in convertPalette relies on.
struct PaletteTable
{
    std::vector<Uint8> entries;
    Sint32 firstMapped = 0;
};

bool readPaletteTable(DcmDataset* dataset, const DcmTagKey& descriptorKey, const DcmTagKey& dataKey,
                      PaletteTable& table, std::string& reason)
{
    // The number of entries, the first index mapped, and the bits of each entry.
    Uint16 descriptor[3];
    for (unsigned long i = 0; i < 3; ++i) {
        if (dataset->findAndGetUint16(descriptorKey, descriptor[i], i).bad()) {
            reason = "palette descriptor incomplete";
            return false;
        }
    }
    // 65536 entries do not fit a 16-bit value, so the standard writes them as 0.
    const size_t count = descriptor[0] == 0 ? 65536 : descriptor[0];
    // The first mapped value is signed when the stored indices are.
    Uint16 pixelRepresentation = 0;
    dataset->findAndGetUint16(DCM_PixelRepresentation, pixelRepresentation);
    // The same bits, 0xFFF6, mean -10 for signed indices and 65526 for unsigned ones.
    table.firstMapped = pixelRepresentation == 1 ? Sint32(Sint16(descriptor[1])) : Sint32(descriptor[1]);
    const Uint16* words = nullptr;
    unsigned long wordCount = 0;
    if (dataset->findAndGetUint16Array(dataKey, words, &wordCount).bad() || words == nullptr || wordCount == 0) {
        reason = "palette data missing (segmented palettes are not supported)";
        return false;
    }
    table.entries.resize(count);
    // 8-bit entries come either two to a word or one to a word, and the word count tells which:
    // 256 entries in 128 words are packed, in 256 words they are not.
    const bool packedBytes = descriptor[2] == 8 && wordCount * 2 >= count && wordCount < count;
    for (size_t i = 0; i < count; ++i) {
        if (packedBytes) {
            // The low byte comes first: word 0x3412 gives 0x12 for the even entry and 0x34 for the
            // odd one.
            const Uint16 word = words[i / 2];
            table.entries[i] = static_cast<Uint8>((i & 1) ? word >> 8 : word & 0xFF);
        } else {
            // Data shorter than the descriptor promises repeats its last word rather than being
            // read past its end.
            const Uint16 word = words[std::min(i, size_t(wordCount - 1))];
            // 16-bit entries keep their high byte, 0xAB00 giving 0xAB. An entry declared as 8 bits
            // but larger than 0xFF is treated the same way.
            table.entries[i] = static_cast<Uint8>(descriptor[2] == 8 && word <= 0xFF ? word : word >> 8);
        }
    }
    return true;
}

// Looks up each stored index in the three tables, which are all read before the first pixel is
// written. Each table has its own first mapped index and length.
bool convertPalette(DcmDataset* dataset, const PixelHeader& header, const Uint8* raw, size_t values, Uint8* out,
                    std::string& reason)
{
    PaletteTable red, green, blue;
    if (!readPaletteTable(dataset, DCM_RedPaletteColorLookupTableDescriptor, DCM_RedPaletteColorLookupTableData, red,
                          reason) ||
        !readPaletteTable(dataset, DCM_GreenPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableData,
                          green, reason) ||
        !readPaletteTable(dataset, DCM_BluePaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableData, blue,
                          reason))
        return false;
    const BitLayout bits(header);
    // Indices outside the table take its nearest end. With first index 10 and 256 entries, index 5
    // gives entry 0 and index 300 gives entry 255.
    const auto lookUp = [](const PaletteTable& table, Sint32 index) {
        const Sint32 offset = index - table.firstMapped;
        const Sint32 last = Sint32(table.entries.size()) - 1;
        return table.entries[size_t(std::min(last, std::max<Sint32>(0, offset)))];
    };
    for (size_t i = 0; i < values; ++i) {
        Uint32 stored = bits.stored(rawSample(raw, i, header.bitsAllocated));
        Sint32 index = Sint32(stored);
        // Extends the sign over the full 32 bits: with 12 bits stored, 0xFFE has the sign bit
        // 0x800 set and becomes 0xFFFFFFFE, which is -2.
        if (header.pixelRepresentation == 1 && (stored & bits.signBit))
            index = Sint32(stored | ~bits.mask);
        out[i * 3] = lookUp(red, index);
        out[i * 3 + 1] = lookUp(green, index);
        out[i * 3 + 2] = lookUp(blue, index);
    }
    return true;
}

// True when decoded frames already have the layout handed out, so they are
// read straight into the output buffer: every grey form (its values are then
// brought to their stored bits in place), and uncompressed RGB whose 8-bit
// samples are stored interleaved. Other colour is converted from a raw copy.
bool decodesInPlace(const PixelHeader& header, int type)
{
    if (type != typeRgb)
        return true;
    return !header.isEncapsulated() && header.samples == 3 && header.photometric == "RGB" && header.planar == 0 &&
           header.bitsAllocated == 8 && header.bitsStored == 8;
}

// Reads every frame into target, frameBytes apart; target has one spare byte
// after the last frame. colourModel receives the decoder's colour model.
bool readFrames(DcmDataset* data, DcmElement* pixelElement, const PixelHeader& header, Uint32 frameBytes,
                bool subsampledRaw, Uint8* target, OFString& colourModel, std::string& reason)
{
    // One cache for all frames, so that DCMTK need not open the file anew for each of them.
    DcmFileCache cache;
    // Updated by the decoder to where the next frame begins, which spares a search for each frame.
    Uint32 startFragment = 0;
    // An odd frame is offered one byte more than it has, which overlaps the next frame's first
    // byte. With 15-byte frames, frame 0 may touch byte 15, where frame 1 starts and overwrites
    // it. This holds only while frames are read in ascending order.
    const Uint32 evenFrameBytes = frameBytes + (frameBytes & 1);
    for (Sint32 frame = 0; frame < header.frames; ++frame) {
        Uint8* frameStart = target + size_t(frameBytes) * size_t(frame);
        OFCondition status;
        // Stored bytes are read by their offset, and colourModel stays empty, so the caller falls
        // back on the header's name. The 32-bit product cannot overflow, as decodeFrames has
        // limited the total to INT_MAX.
        if (subsampledRaw)
            status = pixelElement->getPartialValue(frameStart, Uint32(frameBytes) * Uint32(frame), frameBytes, &cache);
        else
            status = pixelElement->getUncompressedFrame(data, Uint32(frame), startFragment, frameStart, evenFrameBytes,
                                                       colourModel, &cache);
        if (status.bad()) {
            reason = "frame " + std::to_string(frame + 1) + " of " + std::to_string(header.frames) + ": " + status.text();
            return false;
        }
    }
    return true;
}

} // namespace

bool dcmPixelDecoder::pixelType(const dcmDataset& dataset, int& type)
{
    return dcmGuard::callOnFile("pixel type of", dataset.getPath(), [&]() { return readPixelType(dataset, type); });
}

// pixels and capacity belong together: capacity is the buffer's size in bytes, and passing both
// back in lets the next call use the buffer again. After false, type may have been set and the
// buffer partly overwritten, so neither may be relied on.
bool dcmPixelDecoder::decode(const dcmDataset& dataset, std::unique_ptr<char[]>& pixels, size_t& capacity, int& type,
                             int& count)
{
    return dcmGuard::callOnFile("decode pixels of", dataset.getPath(),
                                [&]() { return decodeFrames(dataset, pixels, capacity, type, count); });
}

// Judges by the header and the codec list alone; no frame is decoded. The first check that fails
// supplies the logged reason.
bool dcmPixelDecoder::readPixelType(const dcmDataset& dataset, int& type)
{
    PixelHeader header;
    std::string reason;
    if (!header.read(dataset, reason) || !header.outputType(type, reason) || !header.hasDecoder(reason)) {
        dcmCallbacks::log("pixel type of %s: %s", dataset.getPath().c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool dcmPixelDecoder::decodeFrames(const dcmDataset& dataset, std::unique_ptr<char[]>& pixels, size_t& capacity,
                                   int& type, int& count)
{
    const char* path = dataset.getPath().c_str();
    PixelHeader header;
    std::string reason;
    if (!header.read(dataset, reason) || !header.outputType(type, reason) || !header.hasDecoder(reason)) {
        dcmCallbacks::log("decode pixels of %s: %s", path, reason.c_str());
        return false;
    }
    // The decoders may change the dataset: taken after the header is read.
    DcmDataset* data = dataset.getDataset();
    DcmElement* pixelElement = nullptr;
    Uint32 frameBytes = 0;
    OFCondition status = data->findAndGetElement(DCM_PixelData, pixelElement);
    // DCMTK sizes subsampled colour frames as full ones; stored uncompressed,
    // two pixels share four bytes.
    const bool subsampledRaw = !header.isEncapsulated() && header.samples == 3 &&
                               header.photometric.find("_42") != std::string::npos;
    // For 512 x 512 pixels of 8 bits this gives 524288 bytes, where full samples would take
    // 786432.
    if (status.good() && subsampledRaw)
        frameBytes = Uint32(header.pixelsPerFrame() * 2 * (header.bitsAllocated / 8));
    else if (status.good())
        status = pixelElement->getUncompressedFrameSize(data, frameBytes);
    if (status.bad() || frameBytes == 0) {
        dcmCallbacks::log("decode pixels of %s: frame size unknown: %s", path, status.text());
        return false;
    }
    const size_t values = header.pixelsPerFrame() * size_t(header.frames);
    const size_t outBytes = values * (type == typeRgb ? 3 : (type == typeGrey16 ? 2 : 1));
    const size_t rawBytes = size_t(frameBytes) * size_t(header.frames);
    // count is an int and readFrames computes offsets in 32 bits, so each total must fit INT_MAX.
    // For 2048 x 2048 pixels of 16 bits, 255 frames pass, and 256 make 2147483648 bytes and are
    // refused.
    if (values > size_t(INT_MAX) || outBytes > size_t(INT_MAX) || rawBytes > size_t(INT_MAX)) {
        dcmCallbacks::log("decode pixels of %s: %zu pixels are more than one buffer holds", path, values);
        return false;
    }
    // Native frames lie in the file (deflated ones within the bound that
    // dcmFileCheck put on inflating): more than it holds is a lying header,
    // not an allocation to attempt.
    struct stat info {};
    // Compressed data is left out, since its frames normally outgrow the file. When stat fails,
    // the check is passed over.
    if (!header.isEncapsulated() && header.syntax != EXS_DeflatedLittleEndianExplicit && ::stat(path, &info) == 0 &&
        uint64_t(rawBytes) > uint64_t(info.st_size)) {
        dcmCallbacks::log("decode pixels of %s: %d frames of %u bytes are more than the file's %lld bytes", path,
                          int(header.frames), unsigned(frameBytes), static_cast<long long>(info.st_size));
        return false;
    }
    const bool inPlace = decodesInPlace(header, type);
    // Frames are read straight into a buffer sized by outBytes, so a different frame size would
    // overrun it or leave part of it unset.
    if (inPlace && rawBytes != outBytes) {
        dcmCallbacks::log("decode pixels of %s: frames of %u bytes do not hold %zu pixels of %d bits", path,
                          unsigned(frameBytes), header.pixelsPerFrame(), int(header.bitsAllocated));
        return false;
    }
    // DCMTK needs an even buffer size for each frame; one spare byte at the
    // end lets the last frame of an odd size have it too. A buffer already
    // large enough is used again: its pages are mapped and likely cached.
    if (capacity < outBytes + 1) {
        pixels.reset(); // the old buffer goes before the new one comes
        pixels.reset(new (std::nothrow) char[outBytes + 1]);
        // Zero after a failed allocation, so that capacity never promises bytes behind a null
        // pointer.
        capacity = pixels ? outBytes + 1 : 0;
    }
    // A raw copy is needed only when the layout changes; it has the same spare byte at its end. A
    // failed allocation gives null here and is logged below instead of thrown.
    std::unique_ptr<Uint8[]> raw(inPlace ? nullptr : new (std::nothrow) Uint8[rawBytes + 1]);
    if (!pixels || (!inPlace && !raw)) {
        dcmCallbacks::log("decode pixels of %s: out of memory for %zu bytes", path, (inPlace ? 0 : rawBytes) + outBytes);
        return false;
    }
    char* out = pixels.get();
    Uint8* frames = inPlace ? reinterpret_cast<Uint8*>(out) : raw.get();
    OFString colourModel;
    if (!readFrames(data, pixelElement, header, frameBytes, subsampledRaw, frames, colourModel, reason)) {
        dcmCallbacks::log("decode pixels of %s: %s", path, reason.c_str());
        return false;
    }
    // A decoder may have changed how colour is laid out; the dataset says how.
    data->findAndGetUint16(DCM_PlanarConfiguration, header.planar);
    bool converted = true;
    // Grey is brought to its stored bits where it lies. The palette test comes before the colour
    // test because both have the RGB type, and RGB read in place needs no further step.
    if (type != typeRgb)
        dcmStoredValues(header.bitsAllocated, header.bitsStored, header.highBit, header.pixelRepresentation == 1)
            .apply(frames, values);
    else if (header.isPalette())
        converted = convertPalette(data, header, raw.get(), values, reinterpret_cast<Uint8*>(out), reason);
    else if (!inPlace)
        converted = convertColour(header, colourModel.empty() ? header.photometric : std::string(colourModel.c_str()),
                                  raw.get(), frameBytes, reinterpret_cast<Uint8*>(out), reason);
    if (!converted) {
        dcmCallbacks::log("decode pixels of %s: %s", path, reason.c_str());
        return false;
    }
    // Counts pixels over all frames, not bytes: an RGB buffer holds three times as many bytes, and
    // a 16-bit one twice as many.
    count = static_cast<int>(values);
    return true;
}

} // namespace dcmSDK
