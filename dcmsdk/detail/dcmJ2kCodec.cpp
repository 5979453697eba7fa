/*
 * Decodes JPEG 2000 pixel data for DCMTK through OpenJPEG, and puts that decoder into DCMTK's
 * codec list. A decode call reads the image's shape from the dataset, joins the fragments of one
 * frame into a contiguous code stream, and lets OpenJPEG read that from memory into 32-bit
 * components, which are then cut to 8 or 16 bits and interleaved in the output buffer. The
 * whole-image and the single-frame call share these helpers, and the decoder object holds no state
 * of its own. The state that lasts is the three registered objects at the end, which must outlive
 * their entry in the codec list.
 */
#include "dcmJ2kCodec.h"

#include "dcmCallbacks.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dccodec.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcerror.h"
#include "dcmtk/dcmdata/dcitem.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcstack.h"
#include "dcmtk/dcmdata/dcvrpobw.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dcmSDK {

namespace {

// One module and code serve all failures here, so a caller can tell them apart only by the text.
OFCondition j2kError(const std::string& text)
{
    return makeOFCondition(OFM_dcmdata, 1201, OF_error, text.c_str());
}

// canChangeCoding offers the decoder for these four syntaxes and no others.
bool isJ2kSyntax(E_TransferSyntax syntax)
{
    return syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000 ||
           syntax == EXS_JPEG2000MulticomponentLosslessOnly || syntax == EXS_JPEG2000Multicomponent;
}

// The image's shape as the dataset states it. Buffer sizes are computed from it and the code
// stream is checked against it, so the other methods are meaningful only after read has returned
// true.
struct ImageDescription
{
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samplesPerPixel = 1;
    Uint16 bitsAllocated = 0;
    Sint32 frames = 1;
    OFString photometric;

    bool read(DcmItem* dataset)
    {
        if (dataset == nullptr)
            return false;
        if (dataset->findAndGetUint16(DCM_Rows, rows).bad() || dataset->findAndGetUint16(DCM_Columns, columns).bad() ||
            dataset->findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad())
            return false;
        // DCMTK resets the value to zero when the element is absent, and the check at the end then
        // refuses the dataset.
        dataset->findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel);
        // A missing, unreadable or non-positive count is taken as a single frame.
        if (dataset->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
            frames = 1;
        dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        // These limits are what decodeCodeStream can write: one or three samples of one or two
        // whole bytes. They also keep frameBytes above zero.
        return rows > 0 && columns > 0 && (samplesPerPixel == 1 || samplesPerPixel == 3) &&
               (bitsAllocated == 8 || bitsAllocated == 16);
    }

    // The cast comes first so that the product is computed in size_t; two large Uint16 values
    // would overflow int. 512 x 512 with 3 samples of 8 bits gives 786432 bytes, with 1 sample of
    // 16 bits 524288.
    size_t frameBytes() const { return size_t(rows) * columns * samplesPerPixel * (bitsAllocated / 8); }

    // The code stream's inverse colour transform yields RGB for the YBR_RCT
    // and YBR_ICT forms; any other model comes back as the dataset names it.
    OFString decodedColorModel() const
    {
        if (photometric == "YBR_RCT" || photometric == "YBR_ICT")
            return "RGB";
        return photometric;
    }
};

// OpenJPEG reads the code stream from memory through these.
struct MemoryStream
{
    // Borrowed from the caller's vector, which must stay unchanged while OpenJPEG reads. The
    // callbacks keep position between 0 and size, so size - position cannot wrap.
    const OPJ_BYTE* data;
    OPJ_SIZE_T size;
    OPJ_SIZE_T position;
};

// Gives OpenJPEG up to the requested number of bytes and moves on. With size 10 and position 8, a
// request for 4 copies 2 bytes and returns 2; the next call returns -1.
OPJ_SIZE_T streamRead(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    const OPJ_SIZE_T available = stream->size - stream->position;
    // OpenJPEG takes -1, not 0, as the end of the stream.
    if (available == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T count = std::min(bytes, available);
    std::memcpy(buffer, stream->data + stream->position, count);
    stream->position += count;
    return count;
}

// Moves by a signed distance, held within the data, and returns the distance really moved. With
// size 100 and position 90, a skip of 20 ends at 100 and returns 10.
OPJ_OFF_T streamSkip(OPJ_OFF_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    OPJ_OFF_T target = static_cast<OPJ_OFF_T>(stream->position) + bytes;
    target = std::max<OPJ_OFF_T>(0, std::min<OPJ_OFF_T>(target, static_cast<OPJ_OFF_T>(stream->size)));
    const OPJ_OFF_T skipped = target - static_cast<OPJ_OFF_T>(stream->position);
    stream->position = static_cast<OPJ_SIZE_T>(target);
    return skipped;
}

OPJ_BOOL streamSeek(OPJ_OFF_T offset, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // The sign is tested before the cast, which would turn a negative offset into a huge one. An
    // offset equal to size is allowed: the next read then reports the end.
    if (offset < 0 || static_cast<OPJ_SIZE_T>(offset) > stream->size)
        return OPJ_FALSE;
    stream->position = static_cast<OPJ_SIZE_T>(offset);
    return OPJ_TRUE;
}

// user is the error string of decodeCodeStream. The first message is kept and later ones are
// dropped; its line ends are cut because the text is appended to a one-line failure message.
void keepOpenJpegError(const char* text, void* user)
{
    auto* error = static_cast<std::string*>(user);
    if (error->empty()) {
        *error = text;
        while (!error->empty() && (error->back() == '\n' || error->back() == '\r'))
            error->pop_back();
    }
}

void ignoreOpenJpegMessage(const char*, void*) {}

// Tells whether a fragment opens a new code stream, raw or in a JP2 file. Each test looks at the
// length before the bytes, so an empty fragment with a null pointer is not read.
bool startsCodeStream(const Uint8* data, Uint32 length)
{
    static const Uint8 jp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    return (length >= 2 && data[0] == 0xFF && data[1] == 0x4F) ||
           (length >= sizeof(jp2Signature) && std::memcmp(data, jp2Signature, sizeof(jp2Signature)) == 0);
}

// Decodes one code stream (raw J2K or a JP2 file) into buffer, interleaved
// when there are several components, each value cut to Bits Allocated.
OFCondition decodeCodeStream(const std::vector<Uint8>& code, const ImageDescription& image, Uint8* buffer)
{
    // The next line looks at the first two bytes.
    if (code.size() < 2)
        return j2kError("JPEG 2000 frame is empty");
    // Whatever does not open as a raw code stream goes to the JP2 decoder; data that is neither
    // fails when the header is read.
    const bool isJp2 = !(code[0] == 0xFF && code[1] == 0x4F);
    // error and memory are declared before the codec and the stream, which hold pointers to them,
    // so that they are destroyed after them.
    std::string error;
    MemoryStream memory{code.data(), code.size(), 0};

    using CodecPtr = std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)>;
    using StreamPtr = std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)>;
    CodecPtr codec(opj_create_decompress(isJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), &opj_destroy_codec);
    // OPJ_TRUE makes this an input stream.
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE), &opj_stream_destroy);
    if (!codec || !stream)
        return j2kError("OpenJPEG could not create a decoder");
    opj_set_error_handler(codec.get(), keepOpenJpegError, &error);
    opj_set_warning_handler(codec.get(), ignoreOpenJpegMessage, nullptr);
    opj_set_info_handler(codec.get(), ignoreOpenJpegMessage, nullptr);
    // No release function is given, since memory lives on this function's stack.
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_user_data_length(stream.get(), code.size());
    opj_stream_set_read_function(stream.get(), streamRead);
    opj_stream_set_skip_function(stream.get(), streamSkip);
    opj_stream_set_seek_function(stream.get(), streamSeek);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return j2kError("OpenJPEG decoder setup failed: " + error);

    opj_image_t* rawImage = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &rawImage);
    // Owned before the result is checked, so an image allocated by a failed header read is
    // released too.
    std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)> decoded(rawImage, &opj_image_destroy);
    if (!headerRead || !decoded)
        return j2kError("JPEG 2000 header unreadable: " + error);
    if (!opj_decode(codec.get(), stream.get(), decoded.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return j2kError("JPEG 2000 decoding failed: " + error);

    // Extra components, such as an alpha channel, are accepted and ignored; too few would leave
    // samples without a source.
    if (decoded->numcomps < image.samplesPerPixel)
        return j2kError("JPEG 2000 code stream has " + std::to_string(decoded->numcomps) + " components, the dataset " +
                        std::to_string(image.samplesPerPixel));
    const size_t pixels = size_t(image.rows) * image.columns;
    // The copy below reads rows x columns values from each component, so a smaller or subsampled
    // one would be read past its end. All components are checked before the first value is
    // written.
    for (Uint16 c = 0; c < image.samplesPerPixel; ++c) {
        const opj_image_comp_t& component = decoded->comps[c];
        if (component.data == nullptr || component.w != image.columns || component.h != image.rows ||
            component.dx != 1 || component.dy != 1)
            return j2kError("JPEG 2000 component " + std::to_string(c) + " is " + std::to_string(component.w) + "x" +
                            std::to_string(component.h) + ", the dataset " + std::to_string(image.columns) + "x" +
                            std::to_string(image.rows));
    }
    const Uint16 samples = image.samplesPerPixel;
    for (Uint16 c = 0; c < samples; ++c) {
        const OPJ_INT32* source = decoded->comps[c].data;
        // Masking keeps the low bits of the two's complement value: a signed -5 becomes 0xFB in 8
        // bits and 0xFFFB in 16. With 3 samples, component 1 of pixel 2 lands at index 2 * 3 + 1 =
        // 7.
        if (image.bitsAllocated == 8) {
            for (size_t p = 0; p < pixels; ++p)
                buffer[p * samples + c] = static_cast<Uint8>(source[p] & 0xFF);
        } else {
            // 16-bit values are stored in the machine's own byte order, as DCMTK's Uint16 arrays
            // are.
            Uint16* target = reinterpret_cast<Uint16*>(buffer);
            for (size_t p = 0; p < pixels; ++p)
                target[p * samples + c] = static_cast<Uint16>(source[p] & 0xFFFF);
        }
    }
    return EC_Normal;
}

// Collects the fragments of one frame: from startFragment on, up to the next
// fragment that opens a new code stream (all remaining ones for a single frame).
OFCondition gatherFrame(DcmPixelSequence* sequence, Sint32 frames, Uint32 frameNo, Uint32& startFragment,
                        std::vector<Uint8>& code)
{
    // Item 0 of the pixel sequence is the offset table, so 0 can stand for "start not known yet".
    // Any other value is taken as the right start for frameNo without a check.
    if (startFragment == 0) {
        const OFCondition found = DcmCodec::determineStartFragment(frameNo, frames, sequence, startFragment);
        if (found.bad())
            return found;
    }
    // decode passes the same vector for each frame; clearing it usually spares a new allocation.
    code.clear();
    const unsigned long fragments = sequence->card();
    Uint32 index = startFragment;
    for (; index < fragments; ++index) {
        DcmPixelItem* item = nullptr;
        if (sequence->getItem(item, index).bad() || item == nullptr)
            return j2kError("JPEG 2000 fragment " + std::to_string(index) + " is missing");
        // Stays null for an empty fragment, which then adds nothing to the code.
        Uint8* data = nullptr;
        const Uint32 length = item->getLength();
        if (length > 0 && (item->getUint8Array(data).bad() || data == nullptr))
            return j2kError("JPEG 2000 fragment " + std::to_string(index) + " is unreadable");
        // The frame's first fragment is never tested, as it opens the stream itself. With two
        // frames in fragments 1-2 and 3, frame 0 takes 1 and 2 and stops at 3. A single frame
        // takes all the fragments, even if one in the middle happens to begin like a new stream.
        if (index > startFragment && frames > 1 && startsCodeStream(data, length))
            break;
        code.insert(code.end(), data, data + length);
    }
    // The start of the next frame, for the caller to pass back. Past the last fragment the next
    // call gathers nothing, and decodeCodeStream reports an empty frame.
    startFragment = index;
    return EC_Normal;
}

// DCMTK calls decode for the whole pixel data and decodeFrame for one frame. The first also brings
// Photometric Interpretation in the dataset up to date; the second reports the colour model
// through its last parameter instead.
class J2kDecoder : public DcmCodec
{
public:
    OFCondition decode(const DcmRepresentationParameter*, DcmPixelSequence* pixSeq, DcmPolymorphOBOW& uncompressed,
                       const DcmCodecParameter*, const DcmStack& objStack, OFBool& removeOldRep) const override
    {
        DcmItem* dataset = datasetOf(objStack);
        ImageDescription image;
        if (pixSeq == nullptr || !image.read(dataset))
            return j2kError("JPEG 2000 decode: the dataset does not describe the image");
        const size_t frameBytes = image.frameBytes();
        const size_t total = frameBytes * size_t(image.frames);
        if (total > 0xFFFFFFF0u)
            return j2kError("JPEG 2000 decode: pixel data too large");
        Uint16* words = nullptr;
        // The element is made of 16-bit words, so an odd size is rounded up: 15 bytes take 8
        // words, and the spare 16th byte is set to zero below.
        OFCondition status = uncompressed.createUint16Array(static_cast<Uint32>((total + 1) / 2), words);
        if (status.bad())
            return status;
        Uint8* bytes = reinterpret_cast<Uint8*>(words);
        if (total & 1)
            bytes[total] = 0;
        // Carried from frame to frame: 0 makes gatherFrame look up the start of frame 0, and each
        // later frame begins where the one before ended.
        Uint32 fragment = 0;
        std::vector<Uint8> code;
        for (Sint32 frame = 0; frame < image.frames && status.good(); ++frame) {
            status = gatherFrame(pixSeq, image.frames, static_cast<Uint32>(frame), fragment, code);
            if (status.good())
                status = decodeCodeStream(code, image, bytes + frameBytes * size_t(frame));
        }
        // The dataset is changed only after the last frame has decoded, so a failure leaves its
        // description as it was.
        if (status.good())
            status = describeDecoded(dataset, image);
        // Tells DCMTK that the compressed form may stay beside the decoded one.
        removeOldRep = OFFalse;
        return status;
    }

    OFCondition decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* fromPixSeq, const DcmCodecParameter*,
                            DcmItem* dataset, Uint32 frameNo, Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override
    {
        ImageDescription image;
        if (fromPixSeq == nullptr || !image.read(dataset))
            return j2kError("JPEG 2000 frame: the dataset does not describe the image");
        // frameNo counts from zero.
        if (frameNo >= Uint32(image.frames))
            return j2kError("JPEG 2000 frame " + std::to_string(frameNo) + " beyond the frame count");
        // Only frameBytes bytes are written; the rest of a larger buffer, such as the padding byte
        // of an odd frame, is left untouched.
        if (bufSize < image.frameBytes())
            return j2kError("JPEG 2000 frame: buffer too small");
        std::vector<Uint8> code;
        OFCondition status = gatherFrame(fromPixSeq, image.frames, frameNo, startFragment, code);
        if (status.good())
            status = decodeCodeStream(code, image, static_cast<Uint8*>(buffer));
        // The samples were written interleaved, whatever the dataset said before. dcmPixelDecoder
        // reads this element again after its frames to learn the layout.
        if (status.good() && image.samplesPerPixel > 1)
            status = dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0);
        // Set after a failure too, so callers must go by the status.
        decompressedColorModel = image.decodedColorModel();
        return status;
    }

    // Both encode forms refuse the call and leave their output parameters untouched;
    // canChangeCoding offers no such conversion.
    OFCondition encode(const Uint16*, const Uint32, const DcmRepresentationParameter*, DcmPixelSequence*&,
                       const DcmCodecParameter*, DcmStack&, OFBool&) const override
    {
        return EC_IllegalCall;
    }

    OFCondition encode(const E_TransferSyntax, const DcmRepresentationParameter*, DcmPixelSequence*,
                       const DcmRepresentationParameter*, DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                       OFBool&) const override
    {
        return EC_IllegalCall;
    }

    // Decoding only: from a JPEG 2000 syntax to one that is not encapsulated. dcmPixelDecoder's
    // hasDecoder gets its answer for such files from here, through the codec list.
    OFBool canChangeCoding(const E_TransferSyntax oldRepType, const E_TransferSyntax newRepType) const override
    {
        return isJ2kSyntax(oldRepType) && DcmXfer(newRepType).isNotEncapsulated();
    }

    // Answers from the dataset without decoding, by the same rule as decodeFrame, so the two
    // agree.
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter*, DcmPixelSequence*,
                                                const DcmCodecParameter*, DcmItem* dataset,
                                                OFString& decompressedColorModel) const override
    {
        ImageDescription image;
        if (!image.read(dataset))
            return j2kError("JPEG 2000: the dataset does not describe the image");
        decompressedColorModel = image.decodedColorModel();
        return EC_Normal;
    }

private:
    // The pixel data element is on top of the stack and the item that holds it is beneath, at
    // elem(1). The type test makes the cast valid, since a dataset is a DcmItem too. Null makes
    // ImageDescription::read fail, and decode with it.
    static DcmItem* datasetOf(const DcmStack& stack)
    {
        if (stack.card() < 2)
            return nullptr;
        DcmObject* parent = stack.elem(1);
        if (parent == nullptr || (parent->ident() != EVR_dataset && parent->ident() != EVR_item))
            return nullptr;
        return static_cast<DcmItem*>(parent);
    }

    // After a whole decode the dataset describes what the buffer now holds.
    static OFCondition describeDecoded(DcmItem* dataset, const ImageDescription& image)
    {
        if (image.samplesPerPixel == 1)
            return EC_Normal;
        OFCondition status = dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0);
        // image still holds the model read before decoding. YBR_RCT and YBR_ICT are replaced by
        // RGB; a name such as YBR_FULL equals its decoded model and stays.
        if (status.good() && image.decodedColorModel() != image.photometric)
            status = dataset->putAndInsertString(DCM_PhotometricInterpretation, image.decodedColorModel().c_str());
        return status;
    }
};

// Carries no settings; it exists because DCMTK registers a parameter object with each codec.
class J2kCodecParameter : public DcmCodecParameter
{
public:
    DcmCodecParameter* clone() const override { return new J2kCodecParameter(*this); }
    const char* className() const override { return "J2kCodecParameter"; }
};

class J2kRepresentationParameter : public DcmRepresentationParameter
{
public:
    DcmRepresentationParameter* clone() const override { return new J2kRepresentationParameter(*this); }
    const char* className() const override { return "J2kRepresentationParameter"; }
    OFBool operator==(const DcmRepresentationParameter& other) const override
    {
        // There are no fields to compare, so two parameters of this class are equal whenever their
        // class names are.
        return std::strcmp(other.className(), className()) == 0;
    }
};

// Registered objects; touched only under dcmLibrary's mutex.
std::unique_ptr<J2kDecoder> registeredDecoder;
// Set and cleared together with registeredDecoder, whose presence alone marks the codec as
// registered.
std::unique_ptr<J2kCodecParameter> registeredParameter;
std::unique_ptr<J2kRepresentationParameter> registeredRepresentation;

} // namespace

// A second call does nothing while the codec is registered.
void dcmJ2kCodec::registerCodec()
{
    if (registeredDecoder)
        return;
    registeredDecoder = std::make_unique<J2kDecoder>();
    registeredParameter = std::make_unique<J2kCodecParameter>();
    registeredRepresentation = std::make_unique<J2kRepresentationParameter>();
    const OFCondition status =
        DcmCodecList::registerCodec(registeredDecoder.get(), registeredRepresentation.get(), registeredParameter.get());
    // Clearing the three objects lets a later call try again. Until then JPEG 2000 files have no
    // decoder from here.
    if (status.bad()) {
        dcmCallbacks::log("register JPEG 2000 decoder: %s", status.text());
        registeredDecoder.reset();
        registeredParameter.reset();
        registeredRepresentation.reset();
    }
}

void dcmJ2kCodec::deregisterCodec()
{
    if (!registeredDecoder)
        return;
    // The list holds plain pointers to the three objects, so the entry must go before they are
    // destroyed.
    DcmCodecList::deregisterCodec(registeredDecoder.get());
    registeredDecoder.reset();
    registeredParameter.reset();
    registeredRepresentation.reset();
}

} // namespace dcmSDK
