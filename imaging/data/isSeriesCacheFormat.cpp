#include "isSeriesCacheFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace isImageSDK {

namespace {

void putInt32(unsigned char* out, size_t offset, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

void putInt16(unsigned char* out, size_t offset, int16_t value)
{
    const uint16_t bits = static_cast<uint16_t>(value);
    out[offset] = static_cast<unsigned char>(bits);
    out[offset + 1] = static_cast<unsigned char>(bits >> 8);
}

void putFloat(unsigned char* out, size_t offset, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    putInt32(out, offset, static_cast<int32_t>(bits));
}

// The field is zero-filled; the text takes at most size - 1 bytes.
void putText(unsigned char* out, size_t offset, size_t size, const std::string& text)
{
    const std::string cut = isDcmFileInfo::cutUtf8(text, size - 1);
    std::memset(out + offset, 0, size);
    std::memcpy(out + offset, cut.data(), cut.size());
}

void putDateTime(unsigned char* out, size_t offset, const isDateTime& value)
{
    const int32_t fields[6] = {value.year, value.month, value.day, value.hour, value.minute, value.second};
    for (int i = 0; i < 6; ++i) {
        putInt32(out, offset + 4 * i, fields[i]);
    }
}

int32_t getInt32(const unsigned char* in, size_t offset)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

int16_t getInt16(const unsigned char* in, size_t offset)
{
    return static_cast<int16_t>(static_cast<uint16_t>(in[offset] | (in[offset + 1] << 8)));
}

float getFloat(const unsigned char* in, size_t offset)
{
    const uint32_t bits = static_cast<uint32_t>(getInt32(in, offset));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Up to the first zero, never past the field.
std::string getText(const unsigned char* in, size_t offset, size_t size)
{
    const char* start = reinterpret_cast<const char*>(in + offset);
    return std::string(start, strnlen(start, size));
}

isDateTime getDateTime(const unsigned char* in, size_t offset)
{
    isDateTime value;
    value.year = getInt32(in, offset);
    value.month = getInt32(in, offset + 4);
    value.day = getInt32(in, offset + 8);
    value.hour = getInt32(in, offset + 12);
    value.minute = getInt32(in, offset + 16);
    value.second = getInt32(in, offset + 20);
    return value;
}

// The slice-to-world matrix is stored row by row; Mat4 is column-major.
void putMatrix(unsigned char* out, size_t offset, const cocos2d::Mat4& m)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            putFloat(out, offset + 4 * (row * 4 + column), m.m[column * 4 + row]);
        }
    }
}

cocos2d::Mat4 getMatrix(const unsigned char* in, size_t offset)
{
    cocos2d::Mat4 m;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m.m[column * 4 + row] = getFloat(in, offset + 4 * (row * 4 + column));
        }
    }
    return m;
}

// Offsets 96 to 579 are laid out alike in the file and volume records: the
// modality, the institution, series and patient texts and numbers.
void putCommonBlock(unsigned char* out, const isDcmFileInfo& info)
{
    putInt32(out, 96, info.modality);
    putText(out, 100, 100, info.institutionName);
    putText(out, 200, 256, info.seriesDescription);
    putDateTime(out, 456, info.seriesDateTime);
    putText(out, 480, 20, info.patientName);
    putText(out, 500, 20, info.patientId);
    out[520] = static_cast<unsigned char>(info.sex);
    putText(out, 521, 10, info.patientAge);
    out[531] = 0;
    putFloat(out, 532, info.patientWeight);
    putFloat(out, 536, info.patientSize);
    putText(out, 540, 20, info.studyId);
    putText(out, 560, 20, info.seriesNumber);
}

void getCommonBlock(const unsigned char* in, isDcmFileInfo& info)
{
    info.modality = getInt32(in, 96);
    info.institutionName = getText(in, 100, 100);
    info.seriesDescription = getText(in, 200, 256);
    info.seriesDateTime = getDateTime(in, 456);
    info.patientName = getText(in, 480, 20);
    info.patientId = getText(in, 500, 20);
    info.sex = static_cast<char>(in[520]);
    info.patientAge = getText(in, 521, 10);
    info.patientWeight = getFloat(in, 532);
    info.patientSize = getFloat(in, 536);
    info.studyId = getText(in, 540, 20);
    info.seriesNumber = getText(in, 560, 20);
}

void putPetBlock(unsigned char* out, size_t offset, const isDcmFileInfo& info)
{
    putDateTime(out, offset, info.petAcquisition);
    putDateTime(out, offset + 24, info.petInjection);
    out[offset + 48] = info.petTimingValid ? 1 : 0;
    putFloat(out, offset + 52, info.halfLife);
    putInt32(out, offset + 56, info.decayCorrection);
    putFloat(out, offset + 60, info.decayFactor);
    putFloat(out, offset + 64, info.totalDose);
    putInt32(out, offset + 68, info.petUnits);
    putFloat(out, offset + 72, info.suvScaleFactor);
}

void getPetBlock(const unsigned char* in, size_t offset, isDcmFileInfo& info)
{
    info.petAcquisition = getDateTime(in, offset);
    info.petInjection = getDateTime(in, offset + 24);
    info.petTimingValid = in[offset + 48] != 0;
    info.halfLife = getFloat(in, offset + 52);
    info.decayCorrection = getInt32(in, offset + 56);
    info.decayFactor = getFloat(in, offset + 60);
    info.totalDose = getFloat(in, offset + 64);
    info.petUnits = getInt32(in, offset + 68);
    info.suvScaleFactor = getFloat(in, offset + 72);
}

isDateTime localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    isDateTime value;
    value.year = local.tm_year + 1900;
    value.month = local.tm_mon + 1;
    value.day = local.tm_mday;
    value.hour = local.tm_hour;
    value.minute = local.tm_min;
    value.second = local.tm_sec;
    return value;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The names text of the records; false (why set) for a path that cannot be
// stored in it.
bool joinNames(const std::vector<const isDcmFileInfo*>& records, std::string& names, std::string& why)
{
    names.clear();
    for (const isDcmFileInfo* record : records) {
        const std::string& name = record->relativePath;
        if (name.empty() || name.find(isSeriesCacheFormat::kNameSeparator) != std::string::npos) {
            why = "the file path '" + name + "' is empty or holds a ','";
            return false;
        }
        if (!names.empty()) {
            names += isSeriesCacheFormat::kNameSeparator;
        }
        names += name;
    }
    return true;
}

bool checkRecordCount(size_t count, std::string& why)
{
    if (count == 0) {
        why = "no record to write";
        return false;
    }
    if (count > size_t(isSeriesCacheFormat::kMaxRecords)) {
        why = std::to_string(count) + " images, more than the " + std::to_string(isSeriesCacheFormat::kMaxRecords) +
              " one cache can count";
        return false;
    }
    return true;
}

// Writes the blocks in order; on any failure the file is removed.
bool writeBlocks(const std::string& path, const std::vector<std::vector<unsigned char>>& blocks,
                 const std::string& names, std::string& why)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        why = std::string("cannot open it for writing: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (const auto& block : blocks) {
        if (ok && std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            why = std::string("short write: ") + std::strerror(errno);
            ok = false;
        }
    }
    if (ok && std::fwrite(names.data(), 1, names.size(), file) != names.size()) {
        why = std::string("short write of the names: ") + std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        why = std::string("closing it failed: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        std::remove(path.c_str());
    }
    return ok;
}

std::vector<unsigned char> headerBlock(const char* kind, size_t count)
{
    isCacheHeader header;
    header.magic = isSeriesCacheFormat::kMagic;
    header.version = isSeriesCacheFormat::kVersion;
    header.created = localTimeNow();
    header.kind = kind;
    header.count = static_cast<int16_t>(count);
    std::vector<unsigned char> block(isSeriesCacheFormat::kHeaderBytes);
    isSeriesCacheFormat::encodeHeader(header, block.data());
    return block;
}

std::vector<unsigned char> namesBlock(const std::string& names)
{
    std::vector<unsigned char> block(isSeriesCacheFormat::kNamesBlockBytes);
    isSeriesCacheFormat::encodeNamesBlock(static_cast<int32_t>(names.size()), block.data());
    return block;
}

// Reads exactly size bytes; false at the end of the file.
bool readExactly(std::FILE* file, unsigned char* out, size_t size)
{
    return std::fread(out, 1, size, file) == size;
}

} // namespace

void isSeriesCacheFormat::encodeHeader(const isCacheHeader& header, unsigned char* out)
{
    std::memset(out, 0, kHeaderBytes);
    putText(out, 0, 15, header.magic);
    putText(out, 15, 5, header.version);
    putDateTime(out, 20, header.created);
    putText(out, 44, 20, header.kind);
    putInt16(out, 64, header.count);
}

void isSeriesCacheFormat::decodeHeader(const unsigned char* in, isCacheHeader& header)
{
    header.magic = getText(in, 0, 15);
    header.version = getText(in, 15, 5);
    header.created = getDateTime(in, 20);
    header.kind = getText(in, 44, 20);
    header.count = getInt16(in, 64);
}

void isSeriesCacheFormat::encodeFileRecord(const isDcmFileInfo& info, unsigned char* out)
{
    std::memset(out, 0, kFileRecordBytes);
    putInt32(out, 0, info.columns);
    putInt32(out, 4, info.rows);
    putFloat(out, 8, info.spacingX);
    putFloat(out, 12, info.spacingY);
    putInt16(out, 16, info.frameCount);
    putInt32(out, 20, info.patientPosture);
    putInt32(out, 24, info.patientDirection);
    putMatrix(out, 28, info.sliceToWorld);
    out[92] = info.geometryValid ? 1 : 0;
    putCommonBlock(out, info);
    putInt16(out, 580, info.instanceNumber);
    putInt32(out, 584, info.pixelType);
    putInt32(out, 588, info.bitsAllocated);
    putFloat(out, 592, info.rescaleIntercept);
    putFloat(out, 596, info.rescaleSlope);
    putInt32(out, 600, info.greyCode);
    putFloat(out, 604, info.windowWidth);
    putFloat(out, 608, info.windowCenter);
    putInt32(out, 612, info.reserved);
    putPetBlock(out, 616, info);
    putText(out, 692, 10, info.scanOptions);
    putInt16(out, 702, static_cast<int16_t>(info.triggerValue));
}

void isSeriesCacheFormat::decodeFileRecord(const unsigned char* in, isDcmFileInfo& info)
{
    info.columns = getInt32(in, 0);
    info.rows = getInt32(in, 4);
    info.spacingX = getFloat(in, 8);
    info.spacingY = getFloat(in, 12);
    info.frameCount = getInt16(in, 16);
    info.patientPosture = getInt32(in, 20);
    info.patientDirection = getInt32(in, 24);
    info.sliceToWorld = getMatrix(in, 28);
    info.geometryValid = in[92] != 0;
    getCommonBlock(in, info);
    info.instanceNumber = getInt16(in, 580);
    info.pixelType = getInt32(in, 584);
    info.bitsAllocated = getInt32(in, 588);
    info.rescaleIntercept = getFloat(in, 592);
    info.rescaleSlope = getFloat(in, 596);
    info.greyCode = getInt32(in, 600);
    info.windowWidth = getFloat(in, 604);
    info.windowCenter = getFloat(in, 608);
    info.reserved = getInt32(in, 612);
    getPetBlock(in, 616, info);
    info.scanOptions = getText(in, 692, 10);
    info.triggerValue = static_cast<uint16_t>(getInt16(in, 702));
}

void isSeriesCacheFormat::encodeVolumeRecord(const isDcmFileInfo& first, int32_t sliceCount, float spacingZ,
                                             unsigned char* out)
{
    std::memset(out, 0, kVolumeRecordBytes);
    putInt32(out, 0, first.columns);
    putInt32(out, 4, first.rows);
    putInt32(out, 8, sliceCount);
    putFloat(out, 12, first.spacingX);
    putFloat(out, 16, first.spacingY);
    putFloat(out, 20, spacingZ);
    putInt32(out, 24, first.patientPosture);
    putInt32(out, 28, first.patientDirection);
    putMatrix(out, 32, first.sliceToWorld);
    putCommonBlock(out, first);
    putInt32(out, 580, first.pixelType);
    putFloat(out, 584, first.windowWidth);
    putFloat(out, 588, first.windowCenter);
    putInt32(out, 592, first.reserved);
}

void isSeriesCacheFormat::decodeVolumeRecord(const unsigned char* in, isDcmFileInfo& info, int32_t& sliceCount,
                                             float& spacingZ)
{
    info.columns = getInt32(in, 0);
    info.rows = getInt32(in, 4);
    sliceCount = getInt32(in, 8);
    info.spacingX = getFloat(in, 12);
    info.spacingY = getFloat(in, 16);
    spacingZ = getFloat(in, 20);
    info.patientPosture = getInt32(in, 24);
    info.patientDirection = getInt32(in, 28);
    info.sliceToWorld = getMatrix(in, 32);
    getCommonBlock(in, info);
    info.pixelType = getInt32(in, 580);
    info.windowWidth = getFloat(in, 584);
    info.windowCenter = getFloat(in, 588);
    info.reserved = getInt32(in, 592);
    info.frameCount = 1;
    info.geometryValid = true;
}

void isSeriesCacheFormat::encodeFrameRecord(const isDcmFileInfo& info, unsigned char* out)
{
    std::memset(out, 0, kFrameRecordBytes);
    putInt16(out, 0, info.instanceNumber);
    putInt32(out, 4, info.bitsAllocated);
    putFloat(out, 8, info.rescaleIntercept);
    putFloat(out, 12, info.rescaleSlope);
    putInt32(out, 16, info.greyCode);
    putPetBlock(out, 20, info);
}

void isSeriesCacheFormat::decodeFrameRecord(const unsigned char* in, isDcmFileInfo& info)
{
    info.instanceNumber = getInt16(in, 0);
    info.bitsAllocated = getInt32(in, 4);
    info.rescaleIntercept = getFloat(in, 8);
    info.rescaleSlope = getFloat(in, 12);
    info.greyCode = getInt32(in, 16);
    getPetBlock(in, 20, info);
}

void isSeriesCacheFormat::encodeNamesBlock(int32_t length, unsigned char* out)
{
    std::memset(out, 0, kNamesBlockBytes);
    putInt32(out, 0, length);
}

int32_t isSeriesCacheFormat::decodeNamesBlock(const unsigned char* in)
{
    return getInt32(in, 0);
}

bool isSeriesCacheFormat::writeSeriesFile(const std::string& path, const std::vector<const isDcmFileInfo*>& records,
                                          std::string& why)
{
    std::string names;
    if (!checkRecordCount(records.size(), why) || !joinNames(records, names, why)) {
        return false;
    }
    std::vector<std::vector<unsigned char>> blocks;
    blocks.push_back(headerBlock(kKindSeries, records.size()));
    for (const isDcmFileInfo* record : records) {
        std::vector<unsigned char> block(kFileRecordBytes);
        encodeFileRecord(*record, block.data());
        blocks.push_back(std::move(block));
    }
    blocks.push_back(namesBlock(names));
    return writeBlocks(path, blocks, names, why);
}

bool isSeriesCacheFormat::writeVolumeFile(const std::string& path, const std::vector<const isDcmFileInfo*>& records,
                                          float spacingZ, std::string& why)
{
    std::string names;
    if (!checkRecordCount(records.size(), why) || !joinNames(records, names, why)) {
        return false;
    }
    std::vector<std::vector<unsigned char>> blocks;
    blocks.push_back(headerBlock(kKindVolume, records.size()));
    std::vector<unsigned char> volume(kVolumeRecordBytes);
    encodeVolumeRecord(*records.front(), static_cast<int32_t>(records.size()), spacingZ, volume.data());
    blocks.push_back(std::move(volume));
    for (const isDcmFileInfo* record : records) {
        std::vector<unsigned char> block(kFrameRecordBytes);
        encodeFrameRecord(*record, block.data());
        blocks.push_back(std::move(block));
    }
    blocks.push_back(namesBlock(names));
    return writeBlocks(path, blocks, names, why);
}

bool isSeriesCacheFormat::readFile(const std::string& path, isSeriesCache& cache, std::string& why)
{
    cache = isSeriesCache();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        why = std::string("cannot find its size: ") + std::strerror(errno);
        return false;
    }
    const long fileSize = std::ftell(file.get());
    std::rewind(file.get());
    if (fileSize < 0) {
        why = std::string("cannot find its size: ") + std::strerror(errno);
        return false;
    }

    unsigned char header[kHeaderBytes];
    if (!readExactly(file.get(), header, kHeaderBytes)) {
        why = "shorter than its 68-byte header";
        return false;
    }
    decodeHeader(header, cache.header);
    if (cache.header.magic != kMagic) {
        why = "it does not begin with '" + std::string(kMagic) + "'";
        return false;
    }
    if (cache.header.count < 1) {
        why = "its record count " + std::to_string(cache.header.count) + " is below 1";
        return false;
    }
    const size_t count = size_t(cache.header.count);
    size_t recordsBytes = 0;
    if (cache.header.kind == kKindSeries) {
        recordsBytes = count * kFileRecordBytes;
    } else if (cache.header.kind == kKindVolume) {
        cache.volume = true;
        recordsBytes = kVolumeRecordBytes + count * kFrameRecordBytes;
    } else {
        why = "its kind '" + cache.header.kind + "' is neither series nor volume";
        return false;
    }
    if (size_t(fileSize) < kHeaderBytes + recordsBytes + kNamesBlockBytes) {
        why = "it ends before its " + std::to_string(count) + " records and names block";
        return false;
    }

    if (cache.volume) {
        unsigned char volume[kVolumeRecordBytes];
        isDcmFileInfo common;
        if (!readExactly(file.get(), volume, kVolumeRecordBytes)) {
            why = "short read of the volume record";
            return false;
        }
        decodeVolumeRecord(volume, common, cache.sliceCount, cache.spacingZ);
        if (cache.sliceCount != cache.header.count) {
            why = "its volume has " + std::to_string(cache.sliceCount) + " slices but its header counts " +
                  std::to_string(cache.header.count);
            return false;
        }
        unsigned char frame[kFrameRecordBytes];
        for (size_t i = 0; i < count; ++i) {
            if (!readExactly(file.get(), frame, kFrameRecordBytes)) {
                why = "short read of frame record " + std::to_string(i);
                return false;
            }
            isDcmFileInfo info = common;
            decodeFrameRecord(frame, info);
            cache.records.push_back(std::move(info));
        }
    } else {
        unsigned char record[kFileRecordBytes];
        for (size_t i = 0; i < count; ++i) {
            if (!readExactly(file.get(), record, kFileRecordBytes)) {
                why = "short read of file record " + std::to_string(i);
                return false;
            }
            isDcmFileInfo info;
            decodeFileRecord(record, info);
            cache.records.push_back(std::move(info));
        }
    }

    unsigned char block[kNamesBlockBytes];
    if (!readExactly(file.get(), block, kNamesBlockBytes)) {
        why = "short read of the names block";
        return false;
    }
    const int32_t length = decodeNamesBlock(block);
    const size_t expected = kHeaderBytes + recordsBytes + kNamesBlockBytes + size_t(length < 0 ? 0 : length);
    if (length < 1 || expected != size_t(fileSize)) {
        why = "its names text of " + std::to_string(length) + " bytes does not fill the file's " +
              std::to_string(fileSize) + " bytes";
        return false;
    }
    std::string names(size_t(length), '\0');
    if (!readExactly(file.get(), reinterpret_cast<unsigned char*>(&names[0]), names.size())) {
        why = "short read of the names text";
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t comma = names.find(kNameSeparator, start);
        cache.names.push_back(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (cache.names.size() != count) {
        why = "it names " + std::to_string(cache.names.size()) + " files for " + std::to_string(count) + " records";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        cache.records[i].relativePath = cache.names[i];
    }
    return true;
}

} // namespace isImageSDK
