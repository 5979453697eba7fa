/*
 * Turns a series cache header on disk into the slices of an isImageData, in two steps that must
 * run in order: read fills and judges an isSeriesCache, then buildSlices works from that cache
 * without judging it again. read goes from the fixed block to the kind, the full layout and last
 * the single records, and stops at the first failure. readMagic takes only the first of these
 * steps. Nothing is remembered between calls: the data passes through the cache and output
 * arguments.
 */
#include "isSeriesCacheHeader.h"

#include "isImageData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace isImageSDK {

namespace {

// A path below the series folder, as the scanner writes it: relative,
// never climbing out of the folder, and free of control characters (the
// loader opens the name up to its first NUL, which this check would not see).
bool isInsideFolder(const std::string& name)
{
    if (name.empty() || name.front() == '/') {
        return false;
    }
    for (const char c : name) {
        // Plain char may be signed, and then the bytes of a UTF-8 letter would be negative and
        // count as below 0x20. As unsigned values they are 0x80 or more and pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    size_t start = 0;
    // Whole parts are compared, so "a/../b" is refused while "a..b/c" passes. The <= covers a name
    // ending in a slash: for "a/" start becomes 2, the name's size, where find and substr are
    // still valid and give one last empty part.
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
        // The reasons here are worded as fragments, because read puts "the series cache header
        // holds " in front of them.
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

// The 68-byte block at the start of a header file.
isSeriesCacheHeader::Opened readHeaderBlock(const std::string& path, isCacheHeader& header, std::string& why)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = "cannot open the series cache header " + path + ": " + std::strerror(errno);
        return isSeriesCacheHeader::Opened::cannotOpen;
    }
    unsigned char bytes[isSeriesCacheFormat::kHeaderBytes];
    const size_t read = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    // A read error lands here as well as a short file. header is then not decoded and why stays as
    // it was, so the caller has to word the message.
    if (read != sizeof(bytes)) {
        return isSeriesCacheHeader::Opened::tooShort;
    }
    isSeriesCacheFormat::decodeHeader(bytes, header);
    return isSeriesCacheHeader::Opened::whole;
}

// Anything but a capital M or F gives 3, lower-case letters included.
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
    // A lowered flag is what lets isSeriesPixelFile::read fill this slice: it skips slices whose
    // flag is up.
    slice.pixelsLoaded = false;
}

} // namespace

isSeriesCacheHeader::Opened isSeriesCacheHeader::readMagic(const std::string& path, bool& hasMagic, std::string& why)
{
    isCacheHeader header;
    const Opened opened = readHeaderBlock(path, header, why);
    // The order matters: the magic is compared only once a whole block has been decoded into
    // header.
    hasMagic = opened == Opened::whole && header.magic == isSeriesCacheFormat::kMagic;
    return opened;
}

isSeriesCacheHeader::Verdict isSeriesCacheHeader::read(const std::string& path, isSeriesCache& cache,
                                                       std::string& why)
{
    isCacheHeader header;
    const Opened opened = readHeaderBlock(path, header, why);
    if (opened == Opened::cannotOpen) {
        return Verdict::cannotOpen;
    }
    if (opened == Opened::tooShort) {
        why = "the series cache header ends inside its 68-byte header";
        return Verdict::broken;
    }
    // Judged before the full layout is read. Otherwise a file of another kind could fail the
    // layout check and come back as broken, which tells the caller to remove it.
    if (header.kind != isSeriesCacheFormat::kKindSeries && header.kind != isSeriesCacheFormat::kKindVolume) {
        why = "its kind '" + header.kind + "' is neither series nor volume";
        return Verdict::foreign;
    }

    // From here on cache may be filled although the verdict turns out to be broken, so a caller
    // may use it only after usable.
    if (!isSeriesCacheFormat::readFile(path, cache, why)) {
        why = "the series cache header is truncated or inconsistent: " + why;
        return Verdict::broken;
    }
    std::unordered_set<std::string> named;
    for (const isDcmFileInfo& record : cache.records) {
        if (!isPlausibleRecord(record, why)) {
            why = "the series cache header holds " + why;
            return Verdict::broken;
        }
        // insert returns false in second when the path is already in the set, so one pass finds a
        // repeat. Paths are compared as exact text.
        if (!named.insert(record.relativePath).second) {
            why = "the series cache header names the file '" + record.relativePath + "' twice";
            return Verdict::broken;
        }
    }
    return Verdict::usable;
}

bool isSeriesCacheHeader::buildSlices(const isSeriesCache& cache, const std::string& folder,
                                      const std::string& dataKey, isImageData& output, std::string& why)
{
    // In a series each record brings its own size, spacing and position, so slices are added one
    // by one and may differ from each other.
    if (!cache.volume) {
        for (size_t i = 0; i < cache.records.size(); ++i) {
            const isDcmFileInfo& record = cache.records[i];
            const int size[2] = {record.columns, record.rows};
            const float spacing[2] = {record.spacingX, record.spacingY};
            isSliceInfo* slice = output.addSlice(size, record.frameCount, spacing, record.pixelType,
                                                 record.patientPosture, record.patientDirection, record.sliceToWorld);
            if (slice == nullptr) {
                // Slices added for earlier records stay in output after this return; the caller
                // has to deal with a partly built result.
                why = "no slice for record " + std::to_string(i);
                return false;
            }
            // addSlice hands out zeroed storage: a file that never decodes shows black.
            fillSliceFields(record, folder + cache.names[i], *slice);
            slice->scanOptions = record.scanOptions;
            slice->triggerValue = record.triggerValue;
            // The key is set once, when the first slice exists. A series without records returns
            // true and leaves the output's key untouched.
            if (i == 0) {
                output.setDataKey(dataKey);
            }
        }
        return true;
    }

    // front needs at least one record, so a volume cache must not be empty. This record alone
    // gives the geometry of the whole volume.
    const isDcmFileInfo& first = cache.records.front();
    // The depth comes from sliceCount and not from a record: a first record of 512 x 512 with a
    // sliceCount of 40 gives 512 x 512 x 40.
    const int dims[3] = {first.columns, first.rows, cache.sliceCount};
    const float spacing[3] = {first.spacingX, first.spacingY, cache.spacingZ};
    if (!output.allocateVolume(dims, spacing, first.pixelType, first.patientPosture, first.patientDirection,
                               first.sliceToWorld)) {
        why = "no " + std::to_string(dims[0]) + " x " + std::to_string(dims[1]) + " x " + std::to_string(dims[2]) +
              " volume";
        return false;
    }
    output.setDataKey(dataKey);
    for (size_t i = 0; i < cache.records.size(); ++i) {
        // Record i describes slice i, so the order of the records must be the slice order of the
        // volume.
        isSliceInfo* slice = output.peekSlice(static_cast<int>(i));
        if (slice == nullptr) {
            why = "no slice " + std::to_string(i) + " in the volume";
            return false;
        }
        // allocateVolume has already been given size, spacing and position, so only the remaining
        // fields are filled. scanOptions and triggerValue are copied for a series only.
        fillSliceFields(cache.records[i], folder + cache.names[i], *slice);
    }
    return true;
}

} // namespace isImageSDK
