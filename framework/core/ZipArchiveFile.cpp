/*
 * Gives minizip its file access through stdio and reads an entry's name and sizes. minizip opens
 * the archive through the function table, gets an ArchiveFile back as its stream and passes that
 * to the later calls. Failed reads and writes leave their errno in the handle, where the error
 * query finds it. Closing frees the handle, so the stream may not be used afterwards. currentEntry
 * works on whichever entry the unzip handle stands at and does not move it.
 */
#include "ZipArchiveFile.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace NSUI {
namespace zipfile {

namespace {

// ---- the archive's file functions: plain fopen with 64-bit offsets ----

struct ArchiveFile
{
    FILE* file = nullptr;
    int error = 0;
};

voidpf openArchive(voidpf, const void* path, int mode)
{
    // Creating truncates an existing file; "wb+" also lets it be read back. Other modes open
    // read-only.
    const bool create = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0;
    FILE* file = std::fopen(static_cast<const char*>(path), create ? "wb+" : "rb");
    if (file == nullptr) {
        return nullptr;
    }
    auto* handle = new ArchiveFile;
    handle->file = file;
    return handle;
}

uLong readArchive(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* handle = static_cast<ArchiveFile*>(stream);
    const size_t n = std::fread(buf, 1, size, handle->file);
    // A short read at the end of the file is normal, so only a stream error is recorded; a short
    // write below is an error in itself.
    if (n < size && std::ferror(handle->file)) {
        handle->error = errno != 0 ? errno : EIO;
    }
    return static_cast<uLong>(n);
}

uLong writeArchive(voidpf, voidpf stream, const void* buf, uLong size)
{
    auto* handle = static_cast<ArchiveFile*>(stream);
    const size_t n = std::fwrite(buf, 1, size, handle->file);
    if (n < size) {
        handle->error = errno != 0 ? errno : EIO;
    }
    return static_cast<uLong>(n);
}

ZPOS64_T tellArchive(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(ftello(static_cast<ArchiveFile*>(stream)->file));
}

long seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    int whence;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    default: return -1;
    }
    return fseeko(static_cast<ArchiveFile*>(stream)->file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int closeArchive(voidpf, voidpf stream)
{
    auto* handle = static_cast<ArchiveFile*>(stream);
    if (handle == nullptr || handle->file == nullptr) {
        delete handle;
        return -1;
    }
    // A write error that only shows when the buffers are flushed must fail
    // the archive, not pass as a finished one.
    const int result = std::fclose(handle->file) == 0 ? 0 : -1;
    delete handle;
    return result;
}

int archiveError(voidpf, voidpf stream)
{
    return static_cast<ArchiveFile*>(stream)->error;
}

} // namespace

zlib_filefunc64_def archiveFileFunctions()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openArchive;
    functions.zread_file = readArchive;
    functions.zwrite_file = writeArchive;
    functions.ztell64_file = tellArchive;
    functions.zseek64_file = seekArchive;
    functions.zclose_file = closeArchive;
    functions.zerror_file = archiveError;
    functions.opaque = nullptr;
    return functions;
}

// The installed minizip reads zip64 sizes as 0xffffffff, so the sizes are
// taken from the entry's zip64 field here, where the 32-bit ones say so.
bool currentEntry(unzFile archive, unz_file_info64& info, std::string& name)
{
    // The first call only learns the lengths of the name and the extra field; the second fills
    // buffers of that size. The extra byte keeps both buffers non-empty when a length is 0.
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    std::vector<char> buffer(info.size_filename + 1, '\0');
    std::vector<unsigned char> extra(info.size_file_extra + 1, 0);
    if (unzGetCurrentFileInfo64(archive, &info, buffer.data(), static_cast<uLong>(buffer.size()), extra.data(),
                                static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK) {
        return false;
    }
    // Taken by length, not up to a terminator, so a NUL inside the name survives for the
    // extractor's name check.
    name.assign(buffer.data(), info.size_filename);

    auto read16 = [&](size_t at) { return static_cast<unsigned>(extra[at] | (extra[at + 1] << 8)); };
    auto read64 = [&](size_t at) {
        uint64_t value = 0;
        for (int b = 7; b >= 0; --b) {
            value = (value << 8) | extra[at + static_cast<size_t>(b)];
        }
        return value;
    };
    size_t at = 0;
    const size_t end = info.size_file_extra;
    // Each extra field is a 2-byte id, a 2-byte length and the data, little-endian. A length of 16
    // at offset 0 puts dataEnd at 20, where the next field starts.
    while (at + 4 <= end) {
        const unsigned id = read16(at);
        const unsigned length = read16(at + 2);
        const size_t dataEnd = at + 4 + length;
        if (dataEnd > end) {
            break;
        }
        if (id == 0x0001) {
            size_t field = at + 4;
            // The zip64 field holds only the sizes whose 32-bit form is full, uncompressed first.
            // If only the compressed size is full, its value therefore comes first, which is why
            // field advances only after a size was read.
            if (info.uncompressed_size == kZip64MemberBytes && field + 8 <= dataEnd) {
                info.uncompressed_size = read64(field);
                field += 8;
            }
            if (info.compressed_size == kZip64MemberBytes && field + 8 <= dataEnd) {
                info.compressed_size = read64(field);
            }
        }
        at = dataEnd;
    }
    return true;
}

} // namespace zipfile
} // namespace NSUI
