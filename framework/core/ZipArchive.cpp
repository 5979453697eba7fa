#include "ZipArchive.h"

#include "FileUtil.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace NSUI {

namespace {

std::atomic<int> s_cancelFlag{0};
std::function<void(int)> s_memberWrittenHook; // set by tests before a call, never during one

constexpr size_t kWriteBlockBytes = 16384;
constexpr size_t kReadBlockBytes = 8192;
// minizip refuses a member this large unless zip64 is asked for up front.
constexpr uint64_t kZip64MemberBytes = 0xffffffffULL;
// General-purpose flag bit 11: the entry name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;

// Result codes of the two drivers, kept from the command-line tools they
// replace: callers only see true for 0.
constexpr int kMemberNotBelowBase = -105;
constexpr int kCancelled = -1000;
constexpr int kEntryInfoFailed = -1000;
constexpr int kCreateFileFailed = -1002;
constexpr int kNextEntryFailed = -109;
constexpr int kNoArchive = 1;

// ---- the archive's file functions: plain fopen with 64-bit offsets ----

struct ArchiveFile
{
    FILE* file = nullptr;
    int error = 0;
};

voidpf openArchive(voidpf, const void* path, int mode)
{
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

// ---- helpers ----

std::string folderPart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool createFolderOf(const std::string& path)
{
    const std::string folder = folderPart(path);
    return folder.empty() || cocos2d::FileUtils::getInstance()->createDirectory(folder);
}

bool isAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// An entry name that would land outside the destination, or that names
// nothing: absolute, a drive letter, a ".." component, an embedded NUL.
bool isUnsafeEntryName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos) {
        return true;
    }
    if (name[0] == '/' || name[0] == '\\') {
        return true;
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string component = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component == "..") {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

std::string withForwardSlashes(std::string name)
{
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return name;
}

// The current entry's name, whatever its length, and its true sizes; false
// when minizip cannot read the entry's header.
//
// The installed minizip reads zip64 sizes as 0xffffffff, so the sizes are
// taken from the entry's zip64 field here, where the 32-bit ones say so.
bool currentEntry(unzFile archive, unz_file_info64& info, std::string& name)
{
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    std::vector<char> buffer(info.size_filename + 1, '\0');
    std::vector<unsigned char> extra(info.size_file_extra + 1, 0);
    if (unzGetCurrentFileInfo64(archive, &info, buffer.data(), static_cast<uLong>(buffer.size()), extra.data(),
                                static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK) {
        return false;
    }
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
    while (at + 4 <= end) {
        const unsigned id = read16(at);
        const unsigned length = read16(at + 2);
        const size_t dataEnd = at + 4 + length;
        if (dataEnd > end) {
            break;
        }
        if (id == 0x0001) {
            size_t field = at + 4;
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

void setEntryTime(const std::string& path, const tm_unz& date)
{
    // The entry's DOS time is local time; access time stays as it is.
    std::tm local{};
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_mon = static_cast<int>(date.tm_mon);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) {
        return;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        cocos2d::log("unzip: cannot set the time of %s: %s", path.c_str(), std::strerror(errno));
    }
}

// ---- the writer ----

struct ZipWriterOptions
{
    std::string archive;
    std::string baseFolder; // names are the member paths after it and one separator
    std::vector<std::string> members;
    int level = 9;
};

void entryDate(const std::string& path, zip_fileinfo& info)
{
    std::memset(&info, 0, sizeof(info));
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        return; // a file that cannot be found gets a zero date
    }
    std::tm local{};
    const std::time_t when = st.st_mtime;
    localtime_r(&when, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

int writeMember(zipFile archive, const std::string& path, const std::string& name, int level,
                std::vector<char>& buffer)
{
    zip_fileinfo info;
    entryDate(path, info);
    const bool isFolder = !path.empty() && (path.back() == '/' || path.back() == '\\');
    struct stat st{};
    const bool large = !isFolder && ::stat(path.c_str(), &st) == 0 &&
                       static_cast<uint64_t>(st.st_size) >= kZip64MemberBytes;
    const unsigned long flags = isAscii(name) ? 0 : kUtf8NameFlag;

    int err = zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      level > 0 ? Z_DEFLATED : 0, level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, large ? 1 : 0);
    if (err != ZIP_OK) {
        cocos2d::log("zip: cannot add %s: error %d", name.c_str(), err);
        return err;
    }
    if (!isFolder) {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr) {
            cocos2d::log("zip: cannot open %s: %s", path.c_str(), std::strerror(errno));
            err = ZIP_ERRNO;
        } else {
            while (err == ZIP_OK) {
                const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
                if (n < buffer.size() && std::ferror(in)) {
                    cocos2d::log("zip: read error in %s: %s", path.c_str(), std::strerror(errno));
                    err = ZIP_ERRNO;
                    break;
                }
                if (n > 0) {
                    err = zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(n));
                    if (err < 0) {
                        cocos2d::log("zip: cannot write %s into the archive: error %d", name.c_str(), err);
                    }
                }
                if (n < buffer.size()) {
                    break;
                }
            }
            std::fclose(in);
        }
    }
    const int closeErr = zipCloseFileInZip(archive);
    return err != ZIP_OK ? err : closeErr;
}

int runZipWriter(const ZipWriterOptions& options)
{
    s_cancelFlag.store(0);
    std::vector<char> buffer(kWriteBlockBytes);

    zlib_filefunc64_def functions = archiveFileFunctions();
    zipFile archive = zipOpen2_64(options.archive.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (archive == nullptr) {
        cocos2d::log("zip: cannot create %s: %s", options.archive.c_str(), std::strerror(errno));
        return ZIP_ERRNO;
    }

    const float step = options.members.empty() ? 0.0f : 100.0f / static_cast<float>(options.members.size());
    int err = ZIP_OK;
    for (size_t i = 0; i < options.members.size() && err == ZIP_OK; ++i) {
        if (s_cancelFlag.load() > 0) {
            err = kCancelled;
            break;
        }
        NSNotificationCenter::getInstance()->postIntNotification(
            nullptr, NOTIFY_ACTIVITY_PROGRESS, static_cast<int>(static_cast<float>(i) * step), nullptr, true);

        const std::string& path = options.members[i];
        std::string name;
        if (options.baseFolder.empty()) {
            name = path;
        } else if (path.size() > options.baseFolder.size() + 1) {
            name = path.substr(options.baseFolder.size() + 1);
        } else {
            err = kMemberNotBelowBase;
            break;
        }
        err = writeMember(archive, path, name, options.level, buffer);
        if (err == ZIP_OK && s_memberWrittenHook) {
            s_memberWrittenHook(static_cast<int>(i));
        }
    }
    const int closeErr = zipClose(archive, nullptr);
    if (closeErr != ZIP_OK) {
        cocos2d::log("zip: cannot finish %s: error %d", options.archive.c_str(), closeErr);
        return closeErr;
    }
    return err;
}

// ---- the extractor ----

struct UnzipOptions
{
    std::string archive;
    std::string destination; // ends in "/"
};

int extractCurrentEntry(unzFile archive, const std::string& destination, std::vector<char>& buffer)
{
    unz_file_info64 info;
    std::string name;
    if (!currentEntry(archive, info, name)) {
        return kEntryInfoFailed;
    }
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
        return UNZ_OK; // folders were made by the check pass
    }
    const std::string target = destination + withForwardSlashes(name);
    if (info.compressed_size >= kZip64MemberBytes) {
        // minizip would stop reading such a member at 4 GiB.
        cocos2d::log("unzip: entry %s refused: members of 4 GiB or more compressed are not supported", name.c_str());
        return UNZ_BADZIPFILE;
    }
    if ((info.flag & 1) != 0) {
        cocos2d::log("unzip: entry %s is encrypted, which is not supported", name.c_str());
        return UNZ_BADZIPFILE;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        cocos2d::log("unzip: entry %s uses compression method %lu, which is not supported", name.c_str(),
                     info.compression_method);
        return UNZ_BADZIPFILE;
    }
    // Raw: minizip hands over the stored bytes and this code inflates and
    // checks them, so sizes past 4 GiB are counted right.
    int method = 0;
    int level = 0;
    int err = unzOpenCurrentFile2(archive, &method, &level, 1);
    if (err != UNZ_OK) {
        cocos2d::log("unzip: cannot open entry %s: error %d", name.c_str(), err);
        return err;
    }
    FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        cocos2d::log("unzip: cannot create %s: %s", target.c_str(), std::strerror(errno));
        unzCloseCurrentFile(archive);
        return kCreateFileFailed;
    }
    const bool deflated = method == Z_DEFLATED;
    z_stream stream{};
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        std::fclose(out);
        unzCloseCurrentFile(archive);
        return UNZ_INTERNALERROR;
    }
    std::vector<unsigned char> inflated(deflated ? kReadBlockBytes * 8 : 0);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    bool streamEnded = !deflated;
    auto emit = [&](const unsigned char* bytes, size_t n) {
        crc = crc32_z(crc, bytes, n);
        total += n;
        if (std::fwrite(bytes, 1, n, out) != n) {
            cocos2d::log("unzip: cannot write %s: %s", target.c_str(), std::strerror(errno));
            err = UNZ_ERRNO;
        }
    };
    while (err == UNZ_OK) {
        const int n = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            cocos2d::log("unzip: cannot read entry %s: error %d", name.c_str(), n);
            err = n;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!deflated) {
            emit(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<size_t>(n));
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_in = static_cast<uInt>(n);
        while (err == UNZ_OK && stream.avail_in > 0 && !streamEnded) {
            stream.next_out = inflated.data();
            stream.avail_out = static_cast<uInt>(inflated.size());
            const int z = inflate(&stream, Z_NO_FLUSH);
            if (z != Z_OK && z != Z_STREAM_END) {
                cocos2d::log("unzip: entry %s is damaged: %s", name.c_str(),
                             stream.msg != nullptr ? stream.msg : "inflate failed");
                err = Z_DATA_ERROR;
                break;
            }
            emit(inflated.data(), inflated.size() - stream.avail_out);
            streamEnded = z == Z_STREAM_END;
        }
    }
    if (deflated) {
        inflateEnd(&stream);
    }
    if (std::fclose(out) != 0 && err == UNZ_OK) {
        cocos2d::log("unzip: cannot write %s: %s", target.c_str(), std::strerror(errno));
        err = UNZ_ERRNO;
    }
    unzCloseCurrentFile(archive);
    if (err == UNZ_OK && (!streamEnded || total != info.uncompressed_size || crc != info.crc)) {
        cocos2d::log("unzip: entry %s is damaged: %llu bytes with CRC %08lx, the archive says %llu with %08lx",
                     name.c_str(), static_cast<unsigned long long>(total), static_cast<unsigned long>(crc),
                     static_cast<unsigned long long>(info.uncompressed_size), static_cast<unsigned long>(info.crc));
        err = UNZ_CRCERROR;
    }
    if (err != UNZ_OK) {
        std::remove(target.c_str()); // never leave a truncated member that looks whole
        return err;
    }
    setEntryTime(target, info.tmu_date);
    return UNZ_OK;
}

int runUnzip(const UnzipOptions& options)
{
    zlib_filefunc64_def functions = archiveFileFunctions();
    unzFile archive = unzOpen2_64(options.archive.c_str(), &functions);
    if (archive == nullptr) {
        archive = unzOpen2_64((options.archive + ".zip").c_str(), &functions);
    }
    if (archive == nullptr) {
        cocos2d::log("unzip: cannot open %s", options.archive.c_str());
        return kNoArchive;
    }
    unz_global_info64 global;
    int err = unzGetGlobalInfo64(archive, &global);
    std::vector<char> buffer(kReadBlockBytes);
    if (err == UNZ_OK && global.number_entry > 0) {
        err = unzGoToFirstFile(archive);
    }
    for (ZPOS64_T i = 0; err == UNZ_OK && i < global.number_entry; ++i) {
        err = extractCurrentEntry(archive, options.destination, buffer);
        if (err == UNZ_OK && i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            err = kNextEntryFailed;
        }
    }
    unzClose(archive);
    return err;
}

// Reads every entry name, refuses the archive if any would land outside the
// destination, then creates every folder the extraction needs. Nothing is
// created unless every name is safe.
bool checkAndPrepare(const std::string& zipPath, const std::string& destination)
{
    zlib_filefunc64_def functions = archiveFileFunctions();
    unzFile archive = unzOpen2_64(zipPath.c_str(), &functions);
    if (archive == nullptr) {
        cocos2d::log("unzip: %s is not a readable zip archive", zipPath.c_str());
        return false;
    }
    std::vector<std::string> names;
    unz_global_info64 global;
    bool ok = unzGetGlobalInfo64(archive, &global) == UNZ_OK;
    if (ok && global.number_entry > 0) {
        ok = unzGoToFirstFile(archive) == UNZ_OK;
    }
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        unz_file_info64 info;
        std::string name;
        if (!currentEntry(archive, info, name)) {
            cocos2d::log("unzip: %s: cannot read entry %llu", zipPath.c_str(), static_cast<unsigned long long>(i));
            ok = false;
            break;
        }
        if (isUnsafeEntryName(name)) {
            cocos2d::log("unzip: %s refused: entry \"%s\" would be written outside %s", zipPath.c_str(),
                         name.c_str(), destination.c_str());
            ok = false;
            break;
        }
        names.push_back(withForwardSlashes(name));
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            cocos2d::log("unzip: %s: cannot step past entry %s", zipPath.c_str(), name.c_str());
            ok = false;
        }
    }
    unzClose(archive);
    if (!ok) {
        return false;
    }
    for (const std::string& name : names) {
        const std::string target = destination + name;
        const std::string folder = (name.back() == '/') ? target.substr(0, target.size() - 1) : folderPart(target);
        if (!folder.empty() && !cocos2d::FileUtils::getInstance()->createDirectory(folder)) {
            cocos2d::log("unzip: cannot create folder %s", folder.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

void setZipCancelFlag(int value)
{
    s_cancelFlag.store(value);
}

int getZipCancelFlag()
{
    return s_cancelFlag.load();
}

void setZipMemberWrittenHook(std::function<void(int index)> hook)
{
    s_memberWrittenHook = std::move(hook);
}

bool zipFiles(std::string zipPath, std::string source, std::string password)
{
    if (!password.empty()) {
        cocos2d::log("zip: %s refused: password-protected archives are not supported", zipPath.c_str());
        return false;
    }
    if (!createFolderOf(zipPath)) {
        cocos2d::log("zip: cannot create the folder of %s", zipPath.c_str());
        return false;
    }
    if (!source.empty() && source.back() == '/') {
        source.pop_back();
    }

    ZipWriterOptions options;
    const size_t slash = zipPath.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? zipPath : zipPath.substr(slash + 1);
    options.archive = fileName.find('.') == std::string::npos ? zipPath + ".zip" : zipPath;
    options.baseFolder = folderPart(source);
    if (cocos2d::FileUtils::getInstance()->isDirectoryExist(source)) {
        getFilesInDirectory(source, options.members, true, true);
    } else {
        options.members.push_back(source);
    }
    return runZipWriter(options) == 0;
}

bool unzipFile(std::string zipPath, std::string destination, std::string password)
{
    if (!password.empty()) {
        cocos2d::log("unzip: %s refused: password-protected archives are not supported", zipPath.c_str());
        return false;
    }
    if (destination.empty() || destination.back() != '/') {
        destination += "/";
    }
    if (zipPath.find_first_of("/\\") == std::string::npos) {
        cocos2d::log("unzip: %s refused: the archive must be given with its folder", zipPath.c_str());
        return false;
    }
    if (!checkAndPrepare(zipPath, destination)) {
        return false;
    }
    UnzipOptions options;
    options.archive = zipPath;
    options.destination = destination;
    const int result = runUnzip(options);
    cocos2d::log("unzip result:%i", result);
    return result == 0;
}

} // namespace NSUI
