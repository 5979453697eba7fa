/*
 * Packs a file or folder into a zip archive through minizip, and hands unpacking to ZipExtraction.
 * zipFiles settles the archive name, the base folder and the member list; runZipWriter then opens
 * the archive, has writeMember copy the members in one by one, and closes it. The first failure
 * ends the loop, yet the archive is still closed. A process-wide cancel flag, looked at between
 * members, lets other code stop a run, and progress is posted as a notification before each
 * member. Both public functions refuse a password.
 */
#include "ZipArchive.h"

#include "ZipArchiveFile.h"
#include "ZipExtraction.h"

#include "FileUtil.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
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

// Values above zero cancel. runZipWriter resets it when it starts, so a cancel counts only if set
// during the run; the value then stays until the next run or call.
std::atomic<int> s_cancelFlag{0};
std::function<void(int)> s_memberWrittenHook; // set by tests before a call, never during one

constexpr size_t kWriteBlockBytes = 16384;
// General-purpose flag bit 11: the entry name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;

// Result codes of the writer, kept from the command-line tool it replaces:
// callers only see true for 0.
constexpr int kMemberNotBelowBase = -105;
constexpr int kCancelled = -1000;

// ---- helpers ----

std::string folderPart(const std::string& path)
{
    // Both separators count: "/data/study" gives "/data", and "study" gives "".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool createFolderOf(const std::string& path)
{
    const std::string folder = folderPart(path);
    // A bare file name has no folder to create, which counts as success.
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
    // The zeroing also covers the fields not set below, which minizip reads as well.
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
    // struct tm counts years from 1900 while minizip takes the full year, so 124 becomes 2024.
    // Months start at 0 in both and pass unchanged.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

int writeMember(zipFile archive, const std::string& path, const std::string& name, int level,
                std::vector<char>& buffer)
{
    zip_fileinfo info;
    entryDate(path, info);
    // A path ending in a separator is a folder: nothing is opened, size stays 0, and the member is
    // an entry without data.
    const bool isFolder = !path.empty() && (path.back() == '/' || path.back() == '\\');
    FILE* in = nullptr;
    uint64_t size = 0;
    if (!isFolder) {
        in = std::fopen(path.c_str(), "rb");
        struct stat st{};
        if (in == nullptr || ::fstat(::fileno(in), &st) != 0) {
            cocos2d::log("zip: cannot open %s: %s", path.c_str(), std::strerror(errno));
            if (in != nullptr) {
                std::fclose(in);
            }
            return ZIP_ERRNO;
        }
        size = static_cast<uint64_t>(st.st_size);
    }
    // The member is the size seen now: bytes a writer appends meanwhile are
    // left out, so the zip64 choice made here stays true for what is written.
    const bool large = size >= zipfile::kZip64MemberBytes;
    // A name such as "Müller" has bytes from 0x80 up and gets the flag, so readers do not take it
    // for a legacy code page. Plain ASCII reads the same either way.
    const unsigned long flags = isAscii(name) ? 0 : kUtf8NameFlag;

    // The negative window size makes zlib write raw deflate data without its own header, as the
    // zip format requires. Level 0 selects method 0, which stores the bytes uncompressed.
    int err = zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      level > 0 ? Z_DEFLATED : 0, level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, large ? 1 : 0);
    if (err != ZIP_OK) {
        cocos2d::log("zip: cannot add %s: error %d", name.c_str(), err);
        if (in != nullptr) {
            std::fclose(in);
        }
        return err;
    }
    uint64_t left = size;
    while (in != nullptr && err == ZIP_OK && left > 0) {
        // A file of 40000 bytes is read as 16384, 16384 and 7232 bytes. The last request is cut to
        // what is left, so bytes past the recorded size are never read.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        const size_t n = std::fread(buffer.data(), 1, want, in);
        if (n < want && std::ferror(in)) {
            cocos2d::log("zip: read error in %s: %s", path.c_str(), std::strerror(errno));
            err = ZIP_ERRNO;
            break;
        }
        if (n > 0) {
            err = zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(n));
            if (err < 0) {
                cocos2d::log("zip: cannot write %s into the archive: error %d", name.c_str(), err);
            }
            left -= n;
        }
        if (n < want) {
            break; // the file shrank: what is there is the member
        }
    }
    if (in != nullptr) {
        std::fclose(in);
    }
    // The entry is closed even after a read or write error, because it was opened above. The
    // earlier error is the one returned.
    const int closeErr = zipCloseFileInZip(archive);
    return err != ZIP_OK ? err : closeErr;
}

int runZipWriter(const ZipWriterOptions& options)
{
    s_cancelFlag.store(0);
    std::vector<char> buffer(kWriteBlockBytes);

    zlib_filefunc64_def functions = zipfile::archiveFileFunctions();
    zipFile archive = zipOpen2_64(options.archive.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (archive == nullptr) {
        cocos2d::log("zip: cannot create %s: %s", options.archive.c_str(), std::strerror(errno));
        return ZIP_ERRNO;
    }

    // An archive written inside the folder it packs is one of the members
    // listed: packing it would copy it into itself.
    struct stat archiveInfo{};
    // This must follow the opening, which creates the file; before it, a new archive would have no
    // device and inode to compare.
    const bool archiveKnown = ::stat(options.archive.c_str(), &archiveInfo) == 0;

    // Each member counts the same whatever its size. Four members post 0, 25, 50 and 75; 100 is
    // not posted here.
    const float step = options.members.empty() ? 0.0f : 100.0f / static_cast<float>(options.members.size());
    int err = ZIP_OK;
    for (size_t i = 0; i < options.members.size() && err == ZIP_OK; ++i) {
        if (s_cancelFlag.load() > 0) {
            err = kCancelled;
            break;
        }
        NSNotificationCenter::getInstance()->postIntNotification(
            nullptr, NOTIFY_ACTIVITY_PROGRESS, static_cast<int>(static_cast<float>(i) * step), nullptr, NSUI::kBatchQueue);

        const std::string& path = options.members[i];
        std::string name;
        if (options.baseFolder.empty()) {
            // Without a base folder the path itself is the name. Otherwise the base and one
            // separator are cut off by length, so members must lie below it: with base "/data",
            // "/data/study/a.dcm" becomes "study/a.dcm". A path too short to leave a name ends the
            // run.
            name = path;
        } else if (path.size() > options.baseFolder.size() + 1) {
            name = path.substr(options.baseFolder.size() + 1);
        } else {
            err = kMemberNotBelowBase;
            break;
        }
        struct stat memberInfo{};
        // Device and inode identify the archive even when the two paths are spelled differently.
        // The skipped member does not reach the hook.
        if (archiveKnown && ::stat(path.c_str(), &memberInfo) == 0 && memberInfo.st_dev == archiveInfo.st_dev &&
            memberInfo.st_ino == archiveInfo.st_ino) {
            continue;
        }
        err = writeMember(archive, path, name, options.level, buffer);
        if (err == ZIP_OK && s_memberWrittenHook) {
            // The hook runs before the next look at the cancel flag, so a cancel set here stops
            // the run before the following member.
            s_memberWrittenHook(static_cast<int>(i));
        }
    }
    // Closing writes the central directory and releases the handle, so it also happens after an
    // error or a cancel. A cancelled run thus leaves an archive of the members finished so far,
    // and still returns a failure. An error in closing replaces any earlier code.
    const int closeErr = zipClose(archive, nullptr);
    if (closeErr != ZIP_OK) {
        cocos2d::log("zip: cannot finish %s: error %d", options.archive.c_str(), closeErr);
        return closeErr;
    }
    return err;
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

bool zipFiles(std::string zipPath, std::string source, std::string password,
              const std::function<bool(const std::string& path)>& leaveOut)
{
    if (!password.empty()) {
        cocos2d::log("zip: %s refused: password-protected archives are not supported", zipPath.c_str());
        return false;
    }
    if (!createFolderOf(zipPath)) {
        cocos2d::log("zip: cannot create the folder of %s", zipPath.c_str());
        return false;
    }
    // With the slash kept, folderPart would return the source itself and the names would lose the
    // folder's own name: "/data/study/" would give "a.dcm" instead of "study/a.dcm".
    if (!source.empty() && source.back() == '/') {
        source.pop_back();
    }

    ZipWriterOptions options;
    const size_t slash = zipPath.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? zipPath : zipPath.substr(slash + 1);
    // Only the file name is searched for a dot, so "/out/v1.2/study" becomes
    // "/out/v1.2/study.zip", while "study.dat" stays as given.
    options.archive = fileName.find('.') == std::string::npos ? zipPath + ".zip" : zipPath;
    options.baseFolder = folderPart(source);
    if (cocos2d::FileUtils::getInstance()->isDirectoryExist(source)) {
        getFilesInDirectory(source, options.members, true, true);
        // leaveOut returns true for a path to drop. It is asked about a folder's members only, not
        // about a source that is a single file.
        if (leaveOut) {
            options.members.erase(std::remove_if(options.members.begin(), options.members.end(), leaveOut),
                                  options.members.end());
        }
    } else {
        // A source that is not a folder is taken as a file without a test. If it does not exist,
        // writeMember fails to open it and the result is false.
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
    // An empty destination would become "/" and unpack into the file system's root.
    if (destination.empty()) {
        cocos2d::log("unzip: %s refused: no destination folder", zipPath.c_str());
        return false;
    }
    // ZipExtraction is given the folder with its closing slash: "/data/out" becomes "/data/out/".
    if (destination.back() != '/') {
        destination += "/";
    }
    if (zipPath.find_first_of("/\\") == std::string::npos) {
        cocos2d::log("unzip: %s refused: the archive must be given with its folder", zipPath.c_str());
        return false;
    }
    ZipExtraction extraction(zipPath, destination);
    const bool ok = extraction.run();
    cocos2d::log("unzip result:%i", ok ? 0 : extraction.getResult());
    return ok;
}

} // namespace NSUI
