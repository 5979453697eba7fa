/*
 * Reads, writes, copies and lists files, reporting failures through return values and debugLog
 * rather than by exceptions of its own. Open files are held by FilePointer, which closes them on
 * the early returns, while written files go through closeWrittenFile so that a late error still
 * counts. The write and copy functions create the target's folders first. Listing rests on
 * readDirectory, which sorts the entries and sets aside what is neither a file nor a folder;
 * listFiles adds the recursion, and copyDirectory copies what that listing gives.
 */
#include "FileUtil.h"

#include "DebugLog.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "base/Console.h"
#include "base/PathText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace NSUI {

namespace {

// Zero bytes kept behind the file's content in the buffer of readFileToBuffer; they are not part
// of the reported size.
constexpr size_t spareBytes = 10;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<FILE, FileCloser>;

// Closes a file that was written to. Some errors show only here (a full
// quota, a network file system): they make the write a failure.
bool closeWrittenFile(FilePointer& file, const char* operation, const char* path)
{
    // release() gives up ownership before the close, because the stream is gone even when fclose
    // fails and the deleter must not close it again. The caller's pointer is null afterwards.
    if (std::fclose(file.release()) != 0) {
        debugLog("%s: close %s failed: %s", operation, path, std::strerror(errno));
        return false;
    }
    return true;
}

// Trailing "/" characters go: "dir/" lists like "dir". The root stays "/".
std::string withoutTrailingSlash(const std::string& dir)
{
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

// The check for a trailing slash keeps the root right: "/" and "x" give "/x", not "//x".
std::string joinPath(const std::string& dir, const std::string& name)
{
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// mkdir -p of the folder part of path (everything before the last "/").
bool createFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A bare file name or a file directly in the root has no folder to make.
    if (slash == std::string::npos || slash == 0) {
        return true;
    }
    const std::string folder = path.substr(0, slash);
    // Makes one level per round, outermost first. For "/a/b/c.txt" the folder is "/a/b": the first
    // round makes "/a", the second finds no further slash, makes "/a/b" and returns.
    for (size_t next = folder.find('/', 1); ; next = folder.find('/', next + 1)) {
        const std::string part = next == std::string::npos ? folder : folder.substr(0, next);
        // EEXIST is the normal case for the upper levels, and also covers another thread or
        // process making the folder at the same moment.
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            debugLog("createFolderOf: mkdir %s failed: %s", part.c_str(), std::strerror(errno));
            return false;
        }
        if (next == std::string::npos) {
            return true;
        }
    }
}

struct DirectoryEntry
{
    std::string name;
    bool isFolder = false;
    bool isLink = false;
};

void skip(std::vector<SkippedEntry>* skipped, const std::string& path, const std::string& reason)
{
    debugLog("readDirectory: left out %s: %s", path.c_str(), reason.c_str());
    if (skipped != nullptr) {
        skipped->push_back({path, reason});
    }
}

// The folders and regular files of dir other than "." and "..", sorted by
// name: the order on disk changes from one file system to the next. What is
// neither, or cannot be looked at, goes to skipped with its reason.
std::vector<DirectoryEntry> readDirectory(const std::string& dir, std::vector<SkippedEntry>* skipped = nullptr)
{
    std::vector<DirectoryEntry> entries;
    if (dir.empty()) {
        debugLog("readDirectory: no folder given");
        return entries;
    }
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) {
        skip(skipped, dir, std::string("cannot list the folder: ") + std::strerror(errno));
        return entries;
    }
    while (const dirent* item = ::readdir(handle)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string full = joinPath(dir, name);
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder and a link to a file as a
        // file; the lstat below records that it was a link.
        if (::stat(full.c_str(), &info) != 0) {
            // A link loop, a dangling link or an entry removed meanwhile.
            skip(skipped, full, std::strerror(errno));
            continue;
        }
        struct stat linkInfo {};
        DirectoryEntry entry;
        entry.name = name;
        entry.isFolder = S_ISDIR(info.st_mode);
        entry.isLink = ::lstat(full.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
        if (entry.isFolder || S_ISREG(info.st_mode)) {
            entries.push_back(entry);
        } else {
            skip(skipped, full, S_ISFIFO(info.st_mode) ? "a FIFO" : "not a regular file");
        }
    }
    ::closedir(handle);
    // Names compare by byte value, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

void listFiles(const std::string& dir, std::vector<std::string>& out, bool recursive, bool fullPath,
               std::vector<SkippedEntry>* skipped)
{
    for (const DirectoryEntry& entry : readDirectory(dir, skipped)) {
        if (!entry.isFolder) {
            // Without fullPath only the bare name is kept, even for a file found in a subfolder,
            // so equal names from different folders cannot be told apart.
            out.push_back(fullPath ? joinPath(dir, entry.name) : entry.name);
        } else if (recursive && entry.name[0] != '.' && !entry.isLink) {
            // A linked folder is not entered: a link to an ancestor would never end.
            listFiles(joinPath(dir, entry.name), out, recursive, fullPath, skipped);
        }
    }
}

} // namespace

// Returns a new buffer that the caller frees with delete[]. A null result always comes with size
// 0, and an empty file gives the same result as a missing one.
unsigned char* readFileToBuffer(const char* path, int* size, bool binary)
{
    int ignored = 0;
    int& length = size != nullptr ? *size : ignored;
    length = 0;
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    FilePointer file(std::fopen(path, "rb"));
    if (!file) {
        debugLog("readFileToBuffer: open %s failed: %s", path, std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    // Asked of the open stream rather than the path, so the type and size belong to the very file
    // that is read. A folder can be opened for reading too and is turned away here.
    if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        debugLog("readFileToBuffer: %s is not a regular file", path);
        return nullptr;
    }
    const auto fileSize = static_cast<size_t>(info.st_size);
    if (fileSize == 0) {
        return nullptr;
    }
    // The spare bytes are counted in, so the largest accepted file has INT_MAX - 10 bytes.
    if (fileSize > static_cast<size_t>(INT_MAX) - spareBytes) {
        debugLog("readFileToBuffer: %s has %zu bytes, more than an int size can report", path, fileSize);
        return nullptr;
    }
    // The nothrow form turns a lack of memory into a null result, and the trailing () zeroes the
    // buffer, which is what makes the spare bytes zero.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[fileSize + spareBytes]());
    if (!buffer) {
        debugLog("readFileToBuffer: no memory for the %zu bytes of %s", fileSize, path);
        return nullptr;
    }
    const size_t read = std::fread(buffer.get(), 1, fileSize, file.get());
    // A file that shrank since its size was taken ends up here: a partial content is never handed
    // out, and length is still 0.
    if (read != fileSize) {
        debugLog("readFileToBuffer: read %zu of %zu bytes of %s", read, fileSize, path);
        return nullptr;
    }
    length = static_cast<int>(fileSize);
    return buffer.release();
}

bool writeBufferToFile(const char* path, const void* data, int size)
{
    // Null data is accepted together with size 0, which creates an empty file or empties an
    // existing one.
    if (path == nullptr || *path == '\0' || size < 0 || (data == nullptr && size > 0)) {
        debugLog("writeBufferToFile: refused path %s with size %i", path == nullptr ? "(null)" : path, size);
        return false;
    }
    // The result is not needed: if the folder could not be made, the fopen below fails and reports
    // it.
    createFolderOf(path);
    FilePointer file(std::fopen(path, "wb+"));
    bool ok = static_cast<bool>(file);
    size_t written = 0;
    if (!ok) {
        debugLog("writeBufferToFile: open %s failed: %s", path, std::strerror(errno));
    } else if (size > 0) {
        written = std::fwrite(data, 1, static_cast<size_t>(size), file.get());
        ok = written == static_cast<size_t>(size);
    }
    if (file && std::fflush(file.get()) != 0) {
        debugLog("writeBufferToFile: flush %s failed: %s", path, std::strerror(errno));
        ok = false;
        // fwrite may only have filled the stream's own buffer, so after a failed flush its count
        // proves nothing about the disk.
        written = 0;
    }
    if (file && !closeWrittenFile(file, "writeBufferToFile", path)) {
        ok = false;
        written = 0;
    }
    if (!ok) {
        cocos2d::log("writeBufferToFile: faild, size=%i,writeSize=%i", size, static_cast<int>(written));
        return false;
    }
    return true;
}

bool writeStringToFile(const char* path, const std::string& text)
{
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        debugLog("writeStringToFile: %zu bytes for %s exceed an int size", text.size(), path);
        return false;
    }
    return writeBufferToFile(path, text.data(), static_cast<int>(text.size()));
}

bool copyFile(const std::string& src, const std::string& dst)
{
    // Opening the target with "wb+" empties it, so copying a path onto itself would destroy the
    // content before it was read.
    if (src == dst) {
        return true;
    }
    // Streamed rather than read whole, so any size copies and an empty source
    // still gives an empty copy; a missing source is a failure, not an empty file.
    FilePointer in(std::fopen(src.c_str(), "rb"));
    if (!in) {
        debugLog("copyFile: open %s failed: %s", src.c_str(), std::strerror(errno));
        return false;
    }
    createFolderOf(dst);
    FilePointer out(std::fopen(dst.c_str(), "wb+"));
    bool ok = static_cast<bool>(out);
    if (!ok) {
        debugLog("copyFile: open %s failed: %s", dst.c_str(), std::strerror(errno));
    }
    char chunk[64 * 1024];
    while (ok) {
        const size_t read = std::fread(chunk, 1, sizeof(chunk), in.get());
        if (read > 0 && std::fwrite(chunk, 1, read, out.get()) != read) {
            debugLog("copyFile: write %s failed: %s", dst.c_str(), std::strerror(errno));
            ok = false;
        }
        // A short read means the end or an error, and only ferror tells them apart. A source of
        // 150000 bytes takes reads of 65536, 65536 and 18928; one of exactly 131072 ends with a
        // read of 0 bytes.
        if (read < sizeof(chunk)) {
            if (std::ferror(in.get())) {
                debugLog("copyFile: read %s failed", src.c_str());
                ok = false;
            }
            break;
        }
    }
    if (out && std::fflush(out.get()) != 0) {
        debugLog("copyFile: flush %s failed: %s", dst.c_str(), std::strerror(errno));
        ok = false;
    }
    if (out && !closeWrittenFile(out, "copyFile", dst.c_str())) {
        ok = false;
    }
    if (!ok) {
        cocos2d::log("copy file: faild");
    }
    return ok;
}

bool copyDirectory(const std::string& src, const std::string& dst)
{
    if (src == dst) {
        return true;
    }
    // An empty folder name given a trailing "/" is the root: refused, so that
    // a missing setting never copies the whole disk, or copies into "/".
    if (src.empty() || dst.empty()) {
        debugLog("copyDirectory: refused an empty folder name (from \"%s\" to \"%s\")", src.c_str(), dst.c_str());
        return false;
    }
    const std::string base = withoutTrailingSlash(src);
    // The length of this prefix is cut from each listed path: with "/a/b/", the file
    // "/a/b/c/d.txt" leaves "c/d.txt" to put behind the target folder.
    const std::string from = base == "/" ? base : base + "/";
    const std::string to = cocos2d::PathText::withSlash(dst);
    std::vector<std::string> files;
    // The list is complete before the first copy, so files created by the copying are not picked
    // up. It holds files only, so empty folders are not recreated, and folders that listFiles
    // passes over are not copied.
    getFilesInDirectory(base, files, true, true);
    bool ok = true;
    for (const std::string& file : files) {
        // copyFile stands before "&& ok" so that the remaining files are still copied after one
        // has failed.
        ok = copyFile(file, to + file.substr(from.size())) && ok;
    }
    return ok;
}

void getFilesInDirectory(const std::string& dir, std::vector<std::string>& out, bool recursive, bool fullPath,
                         std::vector<SkippedEntry>* skipped)
{
    listFiles(withoutTrailingSlash(dir), out, recursive, fullPath, skipped);
}

void getSubDirectories(const std::string& dir, std::vector<std::string>& out)
{
    const std::string base = withoutTrailingSlash(dir);
    for (const DirectoryEntry& entry : readDirectory(base)) {
        // Links to folders are included here, unlike in the recursion of listFiles, because this
        // function does not descend into them.
        if (entry.isFolder && entry.name[0] != '.') {
            out.push_back(joinPath(base, entry.name));
        }
    }
}

std::string getParentPath(const std::string& path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    // Either kind of slash separates: "/a/b/" gives "/a" and "C:\x\y" gives "C:\x". A name without
    // a separator is returned as it is, and "/a" gives an empty text.
    const size_t separator = trimmed.find_last_of("/\\");
    if (separator == std::string::npos) {
        return trimmed;
    }
    return trimmed.substr(0, separator);
}

std::string getFileCreationTime(const std::string& path)
{
    if (path.empty()) {
        return std::string();
    }
    struct statx info {};
    // The mask is only a request; stx_mask in the answer tells which times the file system really
    // filled in, hence the choice below.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) {
        debugLog("getFileCreationTime: statx %s failed: %s", path.c_str(), std::strerror(errno));
        return getCurrentTimeString();
    }
    // Linux cannot set a creation time and not every file system keeps one.
    const std::time_t seconds = static_cast<std::time_t>(
        (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) {
        return getCurrentTimeString();
    }
    // UTC without leading zeros, for example "2024.3.5 7:4:9", so these texts do not sort by time.
    return formatString("%i.%i.%i %i:%i:%i", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                        utc.tm_min, utc.tm_sec);
}

} // namespace NSUI
