// isSeriesCacheFormat: the byte layout of the series cache's header file
// ("ISImage.prebin" files), written by the series scanner and read by the
// cache reader. Every number is little-endian (int two's complement, float
// IEEE single) and is put in place byte by byte, so the files do not depend
// on the compiler's struct layout or the machine's byte order. Text fields
// are zero-terminated, zero-padded and cut on a UTF-8 character boundary.
//
// A header file is the 68-byte header, then either
//   "series": count file records of 712 bytes (one per DICOM file), or
//   "volume": one 596-byte volume record and one 96-byte frame record per
//             slice (a regular stack of parallel, equally spaced slices),
// then the 16-byte names block (the length of the names text) and the names
// text: the files' paths below the series folder, joined by ",", one per
// record and in record order.
//
// Owner: static functions only. Threads: any thread.
#pragma once

#include "isDcmFileInfo.h"
#include "isImageTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace isImageSDK {

// The 68-byte header of every header file.
struct isCacheHeader
{
    std::string magic;   // "ISImage.prebin" in a good file
    std::string version; // "v3.0" in a current file
    isDateTime created;  // local time of writing
    std::string kind;    // "series" or "volume"
    int16_t count = 0;   // file records, or slices of a volume
};

// A whole header file as read back.
struct isSeriesCache
{
    isCacheHeader header;
    bool volume = false;
    // "series": one record per file. "volume": the volume record's common
    // fields merged with each frame record's own fields, one per slice.
    std::vector<isDcmFileInfo> records;
    int32_t sliceCount = 0; // "volume" only: the volume record's count
    float spacingZ = 0.0f;  // "volume" only: mm between slices
    std::vector<std::string> names;
};

class isSeriesCacheFormat
{
public:
    static constexpr size_t kHeaderBytes = 68;
    static constexpr size_t kFileRecordBytes = 712;
    static constexpr size_t kVolumeRecordBytes = 596;
    static constexpr size_t kFrameRecordBytes = 96;
    static constexpr size_t kNamesBlockBytes = 16;
    static constexpr const char* kMagic = "ISImage.prebin";
    static constexpr const char* kVersion = "v3.0";
    static constexpr const char* kKindSeries = "series";
    static constexpr const char* kKindVolume = "volume";
    // The header's count is 16-bit.
    static constexpr int kMaxRecords = 32767;
    static constexpr char kNameSeparator = ',';

    static void encodeHeader(const isCacheHeader& header, unsigned char* out);
    static void decodeHeader(const unsigned char* in, isCacheHeader& header);
    // Every stored field of the record; the in-memory flags are not written.
    static void encodeFileRecord(const isDcmFileInfo& info, unsigned char* out);
    static void decodeFileRecord(const unsigned char* in, isDcmFileInfo& info);
    // The common fields of a stack, taken from its first file.
    static void encodeVolumeRecord(const isDcmFileInfo& first, int32_t sliceCount, float spacingZ,
                                   unsigned char* out);
    // Fills the common fields of info (the frame fields are left alone).
    static void decodeVolumeRecord(const unsigned char* in, isDcmFileInfo& info, int32_t& sliceCount,
                                   float& spacingZ);
    // The fields that may differ from slice to slice.
    static void encodeFrameRecord(const isDcmFileInfo& info, unsigned char* out);
    static void decodeFrameRecord(const unsigned char* in, isDcmFileInfo& info);
    static void encodeNamesBlock(int32_t length, unsigned char* out);
    static int32_t decodeNamesBlock(const unsigned char* in);

    // Write a whole header file with the local time now. False, with why set
    // and no file left behind, when there is no record, more than kMaxRecords,
    // a path that is empty or holds the separator, or a failed write.
    static bool writeSeriesFile(const std::string& path, const std::vector<const isDcmFileInfo*>& records,
                                std::string& why);
    static bool writeVolumeFile(const std::string& path, const std::vector<const isDcmFileInfo*>& records,
                                float spacingZ, std::string& why);

    // Reads and checks a whole header file: magic, version, kind, counts,
    // names and the exact file size. False with why for a missing, truncated
    // or inconsistent file; nothing is read past the end of the file.
    static bool readFile(const std::string& path, isSeriesCache& cache, std::string& why);
};

} // namespace isImageSDK
