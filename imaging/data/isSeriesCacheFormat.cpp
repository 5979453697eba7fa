/*
 * Encodes a medical image series or volume into one cache file and reads it back into records.
 * Each fixed layout is a visit template run by an Encoder to write bytes or by a Decoder to read
 * them, so both directions share one list of offsets. The two write functions check the record
 * count and join the paths first, then build the blocks in memory and hand them to writeBlocks in
 * file order. readFile takes the same order back, using the header's count and kind to work out
 * the record bytes and the names length to confirm the total size. File paths travel only in the
 * names text and are put back into the records by index at the end.
 */
#include "isSeriesCacheFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace isImageSDK {

namespace {

// Works on the unsigned bits so that shifting a negative value is well defined. The lowest byte
// goes first: 712 is 0x2C8 and is stored as C8 02 00 00, while -2 is stored as FE FF FF FF.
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

// Moves the float's bit pattern into an integer and stores that, so the value is not converted.
// memcpy is the permitted way to reinterpret the bits; a pointer cast would break the aliasing
// rules. 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
void putFloat(unsigned char* out, size_t offset, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    putInt32(out, offset, static_cast<int32_t>(bits));
}

// The field is zero-filled; the text takes at most size - 1 bytes.
void putText(unsigned char* out, size_t offset, size_t size, const std::string& text)
{
    // One byte of the field is kept for the terminating zero, so a 20-byte field holds at most 19
    // bytes of text. size must be at least 1, or size - 1 would wrap round.
    const std::string cut = isDcmFileInfo::cutUtf8(text, size - 1);
    std::memset(out + offset, 0, size);
    std::memcpy(out + offset, cut.data(), cut.size());
}

// Takes 24 bytes, six 32-bit numbers from year to second. getDateTime must read them in the same
// order.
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
        // The byte is widened to 32 unsigned bits before the shift. Left as a promoted int, a top
        // byte of 0x80 or more shifted by 24 would not fit the signed type.
        bits |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

int16_t getInt16(const unsigned char* in, size_t offset)
{
    // The two bytes are joined as an int, narrowed to 16 unsigned bits and only then taken as
    // signed, so FF FF gives 65535 and then -1.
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
    // strnlen stops at size, so a field with no zero in it still ends at its own edge. A text with
    // a zero inside comes back cut at that zero.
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
            // Swaps the index order between file and memory. Row 0, column 3 goes to byte offset +
            // 12 and comes from m.m[12]; row 1, column 3 goes to offset + 28 and comes from
            // m.m[13]. getMatrix uses the same two formulas the other way round.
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

// Each record's layout is written once, as a list of fields visited by an
// Encoder (record to bytes) or a Decoder (bytes to record). A field is
// (byte offset, [size,] member); the encoder reads the member, the decoder
// assigns it, converting to and from the stored type.
class Encoder
{
public:
    // Keeps only the pointer and checks no bounds: the caller owns the buffer, which must span the
    // whole record. Bytes between fields are not written here, so the buffer has to be zeroed
    // first, as the encode functions do. The method names and argument order must match Decoder's,
    // because the same visit templates call both.
    explicit Encoder(unsigned char* out) : _out(out) {}

    // T is deduced from the member, so enumerations and integers of other widths pass through the
    // same call and are cast to the stored type. Decoder casts back to the member's own type.
    template <typename T>
    void int32(size_t at, const T& value) { putInt32(_out, at, static_cast<int32_t>(value)); }
    template <typename T>
    void int16(size_t at, const T& value) { putInt16(_out, at, static_cast<int16_t>(value)); }
    void real(size_t at, float value) { putFloat(_out, at, value); }
    void byte(size_t at, char value) { _out[at] = static_cast<unsigned char>(value); }
    void flag(size_t at, bool value) { _out[at] = value ? 1 : 0; }
    void text(size_t at, size_t size, const std::string& value) { putText(_out, at, size, value); }
    void dateTime(size_t at, const isDateTime& value) { putDateTime(_out, at, value); }
    void matrix(size_t at, const cocos2d::Mat4& value) { putMatrix(_out, at, value); }

private:
    unsigned char* _out;
};

class Decoder
{
public:
    // Assigns just the members a visit template names; others in the target keep the values they
    // had. As with Encoder, the buffer must cover the whole record.
    explicit Decoder(const unsigned char* in) : _in(in) {}

    template <typename T>
    void int32(size_t at, T& value) { value = static_cast<T>(getInt32(_in, at)); }
    template <typename T>
    void int16(size_t at, T& value) { value = static_cast<T>(getInt16(_in, at)); }
    void real(size_t at, float& value) { value = getFloat(_in, at); }
    void byte(size_t at, char& value) { value = static_cast<char>(_in[at]); }
    // The encoder stores 1 for true, but any byte other than zero is read as true.
    void flag(size_t at, bool& value) { value = _in[at] != 0; }
    void text(size_t at, size_t size, std::string& value) { value = getText(_in, at, size); }
    void dateTime(size_t at, isDateTime& value) { value = getDateTime(_in, at); }
    void matrix(size_t at, cocos2d::Mat4& value) { value = getMatrix(_in, at); }

private:
    const unsigned char* _in;
};

// Offsets 96 to 579 are laid out alike in the file and volume records: the
// modality, the institution, series and patient texts and numbers. Byte 531
// stays zero.
template <typename Visitor, typename Info>
void visitCommonBlock(Visitor& v, Info& info)
{
    // The fields before offset 96 differ between the two records, yet both end with a 64-byte
    // matrix and any flag before this point: 28 + 64 = 92 plus the flag in a file record, 32 + 64
    // = 96 in a volume record. Moving a field here moves it in both layouts.
    v.int32(96, info.modality);
    v.text(100, 100, info.institutionName);
    v.text(200, 256, info.seriesDescription);
    v.dateTime(456, info.seriesDateTime);
    v.text(480, 20, info.patientName);
    v.text(500, 20, info.patientId);
    v.byte(520, info.sex);
    // The age text covers 521 to 530. The byte left over puts the next float at 532, a multiple of
    // 4.
    v.text(521, 10, info.patientAge);
    v.real(532, info.patientWeight);
    v.real(536, info.patientSize);
    v.text(540, 20, info.studyId);
    v.text(560, 20, info.seriesNumber);
}

// The PET timing and dose fields fill 76 bytes from offset. The flag uses one byte at offset + 48
// and the three after it stay zero. A file record has the block at 616 to 691, just before its
// scan options at 692; a frame record has it at 20 to 95, its last bytes.
template <typename Visitor, typename Info>
void visitPetBlock(Visitor& v, size_t offset, Info& info)
{
    v.dateTime(offset, info.petAcquisition);
    v.dateTime(offset + 24, info.petInjection);
    v.flag(offset + 48, info.petTimingValid);
    v.real(offset + 52, info.halfLife);
    v.int32(offset + 56, info.decayCorrection);
    v.real(offset + 60, info.decayFactor);
    v.real(offset + 64, info.totalDose);
    v.int32(offset + 68, info.petUnits);
    v.real(offset + 72, info.suvScaleFactor);
}

template <typename Visitor, typename Header>
void visitHeader(Visitor& v, Header& header)
{
    // The sizes include the terminator: the 14 characters of the magic text need 15 bytes, and the
    // 4 of the version need 5. A longer constant would be cut on writing, and for the magic text
    // readFile would then refuse the file.
    v.text(0, 15, header.magic);
    v.text(15, 5, header.version);
    v.dateTime(20, header.created);
    v.text(44, 20, header.kind);
    // The count occupies bytes 64 and 65; the header's last two bytes stay zero.
    v.int16(64, header.count);
}

// Info is deduced as const when encoding and as non-const when decoding, so one list serves both.
// The last field ends at byte 703 and the rest of the 712 stays zero. A new or moved field must
// not overlap a neighbour, and it changes the meaning of files already written.
template <typename Visitor, typename Info>
void visitFileRecord(Visitor& v, Info& info)
{
    v.int32(0, info.columns);
    v.int32(4, info.rows);
    v.real(8, info.spacingX);
    v.real(12, info.spacingY);
    v.int16(16, info.frameCount);
    v.int32(20, info.patientPosture);
    v.int32(24, info.patientDirection);
    v.matrix(28, info.sliceToWorld);
    v.flag(92, info.geometryValid);
    visitCommonBlock(v, info);
    v.int16(580, info.instanceNumber);
    v.int32(584, info.pixelType);
    v.int32(588, info.bitsAllocated);
    v.real(592, info.rescaleIntercept);
    v.real(596, info.rescaleSlope);
    v.int32(600, info.greyCode);
    v.real(604, info.windowWidth);
    v.real(608, info.windowCenter);
    v.int32(612, info.reserved);
    visitPetBlock(v, 616, info);
    v.text(692, 10, info.scanOptions);
    v.int16(702, info.triggerValue);
}

// Holds what a stack shares, taken from one record, plus the slice count and spacing passed
// separately because they belong to the stack. sliceToWorld is therefore the matrix of the record
// given as first. The scan options and trigger value of a file record have no place here or in the
// frame record.
template <typename Visitor, typename Info, typename Count, typename Spacing>
void visitVolumeRecord(Visitor& v, Info& first, Count& sliceCount, Spacing& spacingZ)
{
    v.int32(0, first.columns);
    v.int32(4, first.rows);
    v.int32(8, sliceCount);
    v.real(12, first.spacingX);
    v.real(16, first.spacingY);
    v.real(20, spacingZ);
    v.int32(24, first.patientPosture);
    v.int32(28, first.patientDirection);
    v.matrix(32, first.sliceToWorld);
    visitCommonBlock(v, first);
    v.int32(580, first.pixelType);
    v.real(584, first.windowWidth);
    v.real(588, first.windowCenter);
    v.int32(592, first.reserved);
}

// Instance number, bit depth, rescaling, grey code and the PET block are kept per slice, since
// they may change within a stack. The two bytes after the instance number stay zero so that the
// next number starts at 4.
template <typename Visitor, typename Info>
void visitFrameRecord(Visitor& v, Info& info)
{
    v.int16(0, info.instanceNumber);
    v.int32(4, info.bitsAllocated);
    v.real(8, info.rescaleIntercept);
    v.real(12, info.rescaleSlope);
    v.int32(16, info.greyCode);
    visitPetBlock(v, 20, info);
}

isDateTime localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads writing caches at the same time do not
    // share a result buffer as they would with localtime.
    localtime_r(&now, &local);
    isDateTime value;
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become year 2025 and month 1.
    value.year = local.tm_year + 1900;
    value.month = local.tm_mon + 1;
    value.day = local.tm_mday;
    value.hour = local.tm_hour;
    value.minute = local.tm_min;
    value.second = local.tm_sec;
    return value;
}

// Lets the unique_ptr close the file on each return path of readFile. unique_ptr does not call it
// for a null pointer, so a failed open needs no special case.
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
        // A separator inside a path would split it in two on reading, and an empty path could not
        // be told from a missing one. Either would upset the match of names to records by
        // position, so the whole write is refused.
        if (name.empty() || name.find(isSeriesCacheFormat::kNameSeparator) != std::string::npos) {
            why = "the file path '" + name + "' is empty or holds a ','";
            return false;
        }
        // Paths are known to be non-empty here, so names is empty only before the first one. Two
        // records give "a.dcm,b.dcm", with no separator at either end.
        if (!names.empty()) {
            names += isSeriesCacheFormat::kNameSeparator;
        }
        names += name;
    }
    return true;
}

// Must pass before the header is built or the first record is used: it makes the cast of the count
// to 16 bits lossless and makes records.front() valid.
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
    // Mode "wb" empties a file already at this path as soon as it opens. If the open fails, the
    // function returns without removing anything.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        why = std::string("cannot open it for writing: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (const auto& block : blocks) {
        // Once ok is false the remaining writes are skipped, so why keeps the first error.
        if (ok && std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            why = std::string("short write: ") + std::strerror(errno);
            ok = false;
        }
    }
    if (ok && std::fwrite(names.data(), 1, names.size(), file) != names.size()) {
        why = std::string("short write of the names: ") + std::strerror(errno);
        ok = false;
    }
    // fclose runs even after a failed write, to release the file. Buffered bytes may reach the
    // disk only here, so a full disk can first show up as a close error and must count as a
    // failure.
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
    // Lossless because both writers call checkRecordCount first, which limits count to 32767.
    header.count = static_cast<int16_t>(count);
    std::vector<unsigned char> block(isSeriesCacheFormat::kHeaderBytes);
    isSeriesCacheFormat::encodeHeader(header, block.data());
    return block;
}

// Only the first 4 of the 16 bytes carry the length; the others stay zero.
std::vector<unsigned char> namesBlock(const std::string& names)
{
    std::vector<unsigned char> block(isSeriesCacheFormat::kNamesBlockBytes);
    isSeriesCacheFormat::encodeNamesBlock(static_cast<int32_t>(names.size()), block.data());
    return block;
}

// Reads exactly size bytes; false at the end of the file.
bool readExactly(std::FILE* file, unsigned char* out, size_t size)
{
    // With an item size of 1, fread returns the number of bytes read, so a short read and a read
    // error both give false. The callers set why.
    return std::fread(out, 1, size, file) == size;
}

} // namespace

void isSeriesCacheFormat::encodeHeader(const isCacheHeader& header, unsigned char* out)
{
    // The visit writes only the named fields, so zeroing first gives the gaps a fixed content
    // whatever the caller's buffer held. The other encode functions do the same for their own
    // sizes.
    std::memset(out, 0, kHeaderBytes);
    Encoder encoder(out);
    visitHeader(encoder, header);
}

void isSeriesCacheFormat::decodeHeader(const unsigned char* in, isCacheHeader& header)
{
    Decoder decoder(in);
    visitHeader(decoder, header);
}

void isSeriesCacheFormat::encodeFileRecord(const isDcmFileInfo& info, unsigned char* out)
{
    std::memset(out, 0, kFileRecordBytes);
    Encoder encoder(out);
    visitFileRecord(encoder, info);
}

// Overwrites the stored fields only. relativePath is not in the record and is left as it was;
// readFile sets it later from the names text.
void isSeriesCacheFormat::decodeFileRecord(const unsigned char* in, isDcmFileInfo& info)
{
    Decoder decoder(in);
    visitFileRecord(decoder, info);
}

void isSeriesCacheFormat::encodeVolumeRecord(const isDcmFileInfo& first, int32_t sliceCount, float spacingZ,
                                             unsigned char* out)
{
    std::memset(out, 0, kVolumeRecordBytes);
    Encoder encoder(out);
    visitVolumeRecord(encoder, first, sliceCount, spacingZ);
}

// Frame count and geometry flag are not stored in this record, so they are set here to the values
// a stack implies.
void isSeriesCacheFormat::decodeVolumeRecord(const unsigned char* in, isDcmFileInfo& info, int32_t& sliceCount,
                                             float& spacingZ)
{
    Decoder decoder(in);
    visitVolumeRecord(decoder, info, sliceCount, spacingZ);
    // A volume record stands for single-frame slices of one valid geometry.
    info.frameCount = 1;
    info.geometryValid = true;
}

void isSeriesCacheFormat::encodeFrameRecord(const isDcmFileInfo& info, unsigned char* out)
{
    std::memset(out, 0, kFrameRecordBytes);
    Encoder encoder(out);
    visitFrameRecord(encoder, info);
}

void isSeriesCacheFormat::decodeFrameRecord(const unsigned char* in, isDcmFileInfo& info)
{
    Decoder decoder(in);
    visitFrameRecord(decoder, info);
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
    // The checks come before any file is opened, so refused records leave whatever is at path
    // untouched.
    if (!checkRecordCount(records.size(), why) || !joinNames(records, names, why)) {
        return false;
    }
    // The blocks are complete in memory before writeBlocks opens the file, and their order here is
    // the order in the file.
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
    // The first record supplies the shared fields for the whole stack, so the caller must pass
    // records that agree in them and are in slice order. Differences in those fields between later
    // records are not stored.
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
    // Clears results of an earlier read, since records and names are appended to below. After a
    // false return the cache may hold a partly read file, so its content should not be used.
    cache = isSeriesCache();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    // Seeking to the end and asking for the position gives the size in bytes. The rewind is needed
    // so that the header is read from the start.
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
    // The count is signed, so this also refuses negative values before the conversion to size_t,
    // where -1 would become a huge number.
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
    // A lower bound, tested before records are read, so a count too large for the file fails here.
    // The names length is not known yet; the exact size is checked once it is.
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
        // The slice count is stored twice, in the header and in the volume record. The loop below
        // runs on the header's count, so the two must agree.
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
            // Starts from a copy of the shared fields and lays the slice's own over it. All
            // records of a volume thus carry the same sliceToWorld, that of the first slice.
            // Fields stored in neither record keep the defaults of isDcmFileInfo.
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
    // The size must match to the byte. Two file records named "a.dcm,b.dcm" need 68 + 2 * 712 + 16
    // + 11 = 1519 bytes; a volume of two slices needs 68 + 596 + 2 * 96 + 16 + 11 = 883. A
    // negative length counts as 0 so that it cannot wrap in size_t, and the length < 1 test then
    // refuses it.
    const size_t expected = kHeaderBytes + recordsBytes + kNamesBlockBytes + size_t(length < 0 ? 0 : length);
    if (length < 1 || expected != size_t(fileSize)) {
        why = "its names text of " + std::to_string(length) + " bytes does not fill the file's " +
              std::to_string(fileSize) + " bytes";
        return false;
    }
    // Allocated only after the size check, so the length cannot exceed the file's size. It is at
    // least 1, so names[0] exists.
    std::string names(size_t(length), '\0');
    if (!readExactly(file.get(), reinterpret_cast<unsigned char*>(&names[0]), names.size())) {
        why = "short read of the names text";
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t comma = names.find(kNameSeparator, start);
        // Takes the text up to the next separator, or the rest when there is none, which ends the
        // loop. For "a,b" it adds "a", moves start to 2 and adds "b"; n separators give n + 1
        // names.
        cache.names.push_back(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // Must come before the loop below, which indexes names and records with the same i.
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
