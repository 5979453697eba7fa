/*
 * Unpacks an archive in two passes over it. The first reads the entry headers into _entries and
 * refuses the archive before anything is created; the second opens the archive again and writes
 * the entries in the same order, so index i must mean the same entry in both. Folders are reached
 * step by step from one destination descriptor, and what gets created is recorded in _folders,
 * _madeFiles and _madeAboveDestination. On failure those records drive the removal. An object
 * serves one run, because planning adds to _entries and _totalBytes without resetting them.
 */
#include "ZipExtraction.h"

#include "ZipArchiveFile.h"

#include "base/Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace NSUI {

namespace {

// Compressed bytes taken from the archive per read; the inflate output buffer is eight times this,
// 65536 bytes.
constexpr size_t kReadBlockBytes = 8192;

// Result codes kept from the command-line tool this replaces: callers only
// see true for 0.
constexpr int kEntryInfoFailed = -1000;
constexpr int kCreateFileFailed = -1002;
constexpr int kNextEntryFailed = -109;
// Reported only when the archive opened for planning but not for the second pass; a failure to
// open it while planning comes out as kRefused.
constexpr int kNoArchive = 1;
constexpr int kRefused = -1001;

// An entry name that would land outside the destination, or that names
// nothing: absolute, a drive letter, a ".." component, an embedded NUL.
bool isUnsafeEntryName(const std::string& name)
{
    // The system calls take C strings, so a name with a NUL inside would be created under a
    // shorter name than the one checked here.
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
    // Only a whole component counts: "a/../b" is refused, "a..b" is accepted. After a trailing
    // slash start equals the size; the component is then empty and the loop ends.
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

// The parts of a path that name a folder or file: "." and empty parts
// (doubled slashes) name nothing.
size_t countNameParts(const std::string& name)
{
    // "a//./b/" counts as 2. Only "/" separates here, so backslashes must have been converted
    // before the call.
    size_t parts = 0;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const size_t length = end - start;
        if (length > 0 && !(length == 1 && name[start] == '.')) {
            ++parts;
        }
        start = end + 1;
    }
    return parts;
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

void setEntryTime(int fd, const std::string& path, const tm_unz& date)
{
    // The entry's DOS time is local time; access time stays as it is.
    std::tm local{};
    // minizip gives the full year while std::tm counts from 1900, so 2024 becomes 124. Months
    // start at 0 in both and need no shift.
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_mon = static_cast<int>(date.tm_mon);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_sec = static_cast<int>(date.tm_sec);
    // Lets mktime work out whether daylight saving applied on that date.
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
    // A time that cannot be set is only logged; the member's content is still whole, so extraction
    // goes on.
    if (::futimens(fd, times) != 0) {
        cocos2d::log("unzip: cannot set the time of %s: %s", path.c_str(), std::strerror(errno));
    }
}

// Bytes free for an unprivileged user where path would be made, and the
// size of a block there: on the file system of its nearest existing folder.
// False when nothing can be told.
bool freeBytesAt(std::string path, uint64_t& bytes, uint64_t& blockBytes)
{
    // Climbs until a folder answers: with only "/a" present, "/a/b/c/" is tried, then "/a/b", then
    // "/a". An empty path stands for the root. Trailing slashes are dropped first, or the cut
    // would remove just the slash and not a folder.
    for (;;) {
        struct statvfs info {};
        if (::statvfs(path.empty() ? "/" : path.c_str(), &info) == 0) {
            // f_bavail leaves out blocks reserved for privileged users and is counted in units of
            // f_frsize, not f_bsize.
            bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
            blockBytes = static_cast<uint64_t>(info.f_bsize);
            return true;
        }
        while (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        const size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos) {
            return false;
        }
        path = path.substr(0, slash);
    }
}

std::string reasonOf(int error)
{
    // Opening with O_NOFOLLOW and O_DIRECTORY reports a link or a plain file through one of these
    // two codes, whose system texts would puzzle a user.
    return error == ELOOP || error == ENOTDIR ? "a part of it is a link or not a folder" : std::strerror(error);
}

} // namespace

ZipExtraction::ZipExtraction(const std::string& zipPath, const std::string& destination)
    : _zipPath(zipPath)
    , _destination(destination)
{
}

ZipExtraction::~ZipExtraction()
{
    // Only the descriptor is released here. Removing created files is done by run() when it fails,
    // not by destruction.
    if (_destinationFd >= 0) {
        ::close(_destinationFd);
    }
}

unzFile ZipExtraction::openArchive() const
{
    zlib_filefunc64_def functions = zipfile::archiveFileFunctions();
    return unzOpen2_64(_zipPath.c_str(), &functions);
}

bool ZipExtraction::plan()
{
    unzFile archive = openArchive();
    if (archive == nullptr) {
        cocos2d::log("unzip: %s is not a readable zip archive", _zipPath.c_str());
        return false;
    }
    unz_global_info64 global;
    bool ok = unzGetGlobalInfo64(archive, &global) == UNZ_OK;
    // Checked before the loop so that the number of entries kept in memory is bounded from the
    // start.
    if (ok && global.number_entry > kMaxEntries) {
        cocos2d::log("unzip: %s refused: %llu entries, more than %llu", _zipPath.c_str(),
                     static_cast<unsigned long long>(global.number_entry),
                     static_cast<unsigned long long>(kMaxEntries));
        ok = false;
    }
    if (ok && global.number_entry > 0) {
        ok = unzGoToFirstFile(archive) == UNZ_OK;
    }
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        unz_file_info64 info;
        std::string name;
        if (!zipfile::currentEntry(archive, info, name)) {
            cocos2d::log("unzip: %s: cannot read entry %llu", _zipPath.c_str(), static_cast<unsigned long long>(i));
            ok = false;
            break;
        }
        // Tests the name as stored, before its backslashes are converted; from here on only the
        // converted form in entry.name is used for paths.
        if (isUnsafeEntryName(name)) {
            cocos2d::log("unzip: %s refused: entry \"%s\" would be written outside %s", _zipPath.c_str(),
                         name.c_str(), _destination.c_str());
            ok = false;
            break;
        }
        Entry entry;
        entry.name = withForwardSlashes(name);
        const size_t parts = countNameParts(entry.name);
        if (entry.name.size() > kMaxNameBytes || parts > kMaxNameParts) {
            constexpr int kShownBytes = 64;
            cocos2d::log("unzip: %s refused: entry \"%.*s...\" has a path of %zu bytes in %zu parts; "
                         "at most %zu bytes in %zu parts are unpacked",
                         _zipPath.c_str(), kShownBytes, entry.name.c_str(), entry.name.size(), parts, kMaxNameBytes,
                         kMaxNameParts);
            ok = false;
            break;
        }
        entry.size = info.uncompressed_size;
        // Where the member's bytes lie: opened raw, minizip has read the local
        // header and stands at the data.
        if (unzOpenCurrentFile2(archive, nullptr, nullptr, 1) != UNZ_OK) {
            cocos2d::log("unzip: %s: cannot open entry %s", _zipPath.c_str(), name.c_str());
            ok = false;
            break;
        }
        // The stored bytes occupy the half-open range from dataStart up to dataEnd, which is
        // compared with the other entries' ranges after the loop.
        entry.dataStart = unzGetCurrentFileZStreamPos64(archive);
        entry.dataEnd = entry.dataStart + info.compressed_size;
        unzCloseCurrentFile(archive);
        // Unsigned sums wrap round on overflow, so a sum smaller than one of its terms means that
        // the declared sizes do not fit in 64 bits.
        if (entry.dataEnd < entry.dataStart || _totalBytes + entry.size < _totalBytes) {
            cocos2d::log("unzip: %s refused: entry %s claims impossible sizes", _zipPath.c_str(), name.c_str());
            ok = false;
            break;
        }
        _totalBytes += entry.size;
        _entries.push_back(entry);
        // Stepping is skipped after the last entry, where minizip reports the end of the list as
        // an error.
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            cocos2d::log("unzip: %s: cannot step past entry %s", _zipPath.c_str(), name.c_str());
            ok = false;
        }
    }
    unzClose(archive);
    if (!ok) {
        return false;
    }

    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const Entry& entry : _entries) {
        // Entries without data, such as folders and empty files, occupy no bytes and cannot share
        // any.
        if (entry.dataEnd > entry.dataStart) {
            ranges.emplace_back(entry.dataStart, entry.dataEnd);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    // With the ranges sorted by start, comparing neighbours is enough. 40 to 140 followed by 140
    // to 200 only touch and pass; 40 to 140 followed by 100 to 200 is refused at byte 100.
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) {
            cocos2d::log("unzip: %s refused: entries share their data (at byte %llu)", _zipPath.c_str(),
                         static_cast<unsigned long long>(ranges[i].first));
            return false;
        }
    }

    return hasRoomFor(countFolders());
}

uint64_t ZipExtraction::countFolders() const
{
    // In name order every folder's entries stand together, so a folder is
    // new exactly where an entry's path leaves the one before it.
    std::vector<const std::string*> names;
    names.reserve(_entries.size());
    for (const Entry& entry : _entries) {
        // Sorting pointers leaves _entries in archive order, which the second pass depends on.
        names.push_back(&entry.name);
    }
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    uint64_t folders = 0;
    const std::string* previous = nullptr;
    for (const std::string* name : names) {
        size_t shared = 0;
        if (previous != nullptr) {
            const size_t most = std::min(previous->size(), name->size());
            while (shared < most && (*previous)[shared] == (*name)[shared]) {
                ++shared;
            }
        }
        // Each slash after the shared beginning opens a new folder. For "a/b/x", "a/b/y", "a/c/z"
        // the counts are 2, 0 and 1, so 3 folders: a, a/b and a/c.
        for (size_t i = shared; i < name->size(); ++i) {
            folders += (*name)[i] == '/' ? 1 : 0;
        }
        previous = name;
    }
    return folders;
}

bool ZipExtraction::hasRoomFor(uint64_t folders) const
{
    uint64_t freeBytes = 0;
    uint64_t blockBytes = 0;
    if (!freeBytesAt(_destination, freeBytes, blockBytes)) {
        // Not knowing the free space does not block the import; a disk that fills up then shows as
        // a write error during extraction.
        return true;
    }
    // Each folder takes at least a block of its own.
    const uint64_t folderBytes = folders * blockBytes;
    // With 1000000 bytes of members, 3 folders and 4096-byte blocks this is 1012288. Files that
    // will be overwritten are not credited, so unpacking over an earlier copy still needs the full
    // amount free.
    const uint64_t needed = _totalBytes + folderBytes;
    if (needed < _totalBytes || needed > freeBytes) {
        cocos2d::log("unzip: %s refused: its members need %llu bytes and its %llu folders %llu more, %s has %llu free",
                     _zipPath.c_str(), static_cast<unsigned long long>(_totalBytes),
                     static_cast<unsigned long long>(folders), static_cast<unsigned long long>(folderBytes),
                     _destination.c_str(), static_cast<unsigned long long>(freeBytes));
        return false;
    }
    return true;
}

bool ZipExtraction::openDestination()
{
    // The destination's own missing folders are made (and recorded) one by
    // one; the last part may not be a link.
    std::vector<std::string> missing;
    // The trailing slash is cut because lstat would follow a link when the path ends in one.
    std::string path = _destination.substr(0, _destination.size() - 1);
    while (!path.empty()) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            break;
        }
        missing.push_back(path);
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
    }
    // The search went upwards, so missing has the deepest folder first; walking it backwards makes
    // each parent before its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
            cocos2d::log("unzip: cannot create folder %s: %s", it->c_str(), std::strerror(errno));
            return false;
        }
        _madeAboveDestination.push_back(*it);
    }
    const std::string folder = _destination.substr(0, _destination.size() - 1);
    // Later steps start from this descriptor, so renaming or replacing a folder above the
    // destination does not redirect them.
    _destinationFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (_destinationFd < 0) {
        cocos2d::log("unzip: cannot use the destination %s: %s", folder.c_str(), reasonOf(errno).c_str());
        return false;
    }
    return true;
}

int ZipExtraction::openFolder(const std::string& relative, size_t& index)
{
    index = kDestination;
    // A duplicate lets each step close the folder it leaves without closing _destinationFd. The
    // caller must close the descriptor returned.
    int folder = ::dup(_destinationFd);
    std::string walked = _destination.substr(0, _destination.size() - 1);
    size_t begin = 0;
    while (folder >= 0 && begin < relative.size()) {
        size_t end = relative.find('/', begin);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string part = relative.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        walked += "/" + part;
        bool made = false;
        int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // made is true only if this mkdirat succeeded. If another process created the folder
            // first, the open below can still succeed, but the folder is not ours to remove.
            made = ::mkdirat(folder, part.c_str(), 0755) == 0;
            next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            cocos2d::log("unzip: cannot use folder %s: %s", walked.c_str(), reasonOf(errno).c_str());
        }
        // A folder is recorded even when it could not be opened, so one that was just made is
        // still removed. One already known keeps its first record: on a second visit made is
        // false, and storing that would hide that this run created it.
        const auto key = std::make_pair(index, part);
        const auto known = _folderIndex.find(key);
        if (known != _folderIndex.end()) {
            index = known->second;
        } else {
            // "a/b" adds a as 0 with the destination as parent and b as 1 with parent 0. A later
            // "a/c" finds a at 0 and adds c as 2.
            _folders.push_back(Folder{index, part, made});
            index = _folders.size() - 1;
            _folderIndex.emplace(key, index);
        }
        ::close(folder);
        folder = next;
    }
    return folder;
}

int ZipExtraction::reopenFolder(size_t index) const
{
    std::vector<const std::string*> names;
    // The parent links lead from the folder up to the destination, so the names are collected
    // deepest first and walked in reverse.
    for (size_t at = index; at != kDestination; at = _folders[at].parent) {
        names.push_back(&_folders[at].name);
    }
    int folder = ::dup(_destinationFd);
    for (auto it = names.rbegin(); folder >= 0 && it != names.rend(); ++it) {
        const int next = ::openat(folder, (*it)->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    return folder;
}

int ZipExtraction::extractCurrent(unzFile archive, const Entry& entry, std::vector<char>& buffer)
{
    unz_file_info64 info;
    std::string name;
    if (!zipfile::currentEntry(archive, info, name)) {
        return kEntryInfoFailed;
    }
    size_t folderIndex = kDestination;
    // A trailing slash marks a folder entry, which is only created. back() needs a non-empty name,
    // which planning has ensured.
    if (entry.name.back() == '/') {
        const int folder = openFolder(entry.name.substr(0, entry.name.size() - 1), folderIndex);
        if (folder < 0) {
            return kCreateFileFailed;
        }
        ::close(folder);
        return UNZ_OK;
    }
    if (info.compressed_size >= zipfile::kZip64MemberBytes) {
        // minizip would stop reading such a member at 4 GiB.
        cocos2d::log("unzip: entry %s refused: members of 4 GiB or more compressed are not supported", name.c_str());
        return UNZ_BADZIPFILE;
    }
    // Bit 0 of the general purpose flags marks an encrypted member.
    if ((info.flag & 1) != 0) {
        cocos2d::log("unzip: entry %s is encrypted, which is not supported", name.c_str());
        return UNZ_BADZIPFILE;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        cocos2d::log("unzip: entry %s uses compression method %lu, which is not supported", name.c_str(),
                     info.compression_method);
        return UNZ_BADZIPFILE;
    }
    const size_t slash = entry.name.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : entry.name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
    const std::string target = _destination + entry.name;
    const int folder = openFolder(parent, folderIndex);
    if (folder < 0) {
        return kCreateFileFailed;
    }
    // A file of that name is overwritten; a link of that name is refused.
    bool made = true;
    // Exclusive creation tells a new file from an existing one in a single step. A second entry of
    // the same name takes the overwrite path, and the file stays recorded from the first.
    int fd = ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::openat(folder, leaf.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        cocos2d::log("unzip: cannot create %s: %s", target.c_str(), reasonOf(errno).c_str());
        ::close(folder);
        return kCreateFileFailed;
    }
    // Recorded before any byte is written, so a failure further down still gets the file removed.
    if (made) {
        _madeFiles.push_back(MadeFile{folderIndex, leaf});
    }
    FILE* out = ::fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor has to be closed by hand; afterwards fclose on out
    // closes it.
    if (out == nullptr) {
        ::close(fd);
        ::close(folder);
        return kCreateFileFailed;
    }
    // Raw: minizip hands over the stored bytes and this code inflates and
    // checks them, so sizes past 4 GiB are counted right.
    int method = 0;
    int level = 0;
    int err = unzOpenCurrentFile2(archive, &method, &level, 1);
    if (err != UNZ_OK) {
        cocos2d::log("unzip: cannot open entry %s: error %d", name.c_str(), err);
        std::fclose(out);
        ::close(folder);
        return err;
    }
    const bool deflated = method == Z_DEFLATED;
    z_stream stream{};
    // Negative window bits select raw deflate data, the form zip members use, without zlib header
    // or trailer.
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        std::fclose(out);
        ::close(folder);
        unzCloseCurrentFile(archive);
        return UNZ_INTERNALERROR;
    }
    std::vector<unsigned char> inflated(deflated ? kReadBlockBytes * 8 : 0);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    // Stored members have no end marker, so they count as ended from the start and the size and
    // CRC checks decide.
    bool streamEnded = !deflated;
    auto emit = [&](const unsigned char* bytes, size_t n) {
        // The declared size bounds the write: a member that inflates past it
        // is damaged (or hostile) and must not fill the disk first.
        if (n > entry.size - total) {
            cocos2d::log("unzip: entry %s is damaged: it inflates past the %llu bytes it declares", name.c_str(),
                         static_cast<unsigned long long>(entry.size));
            err = UNZ_CRCERROR;
            return;
        }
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
        // One input block can inflate to several output blocks, so it is fed until used up. Bytes
        // after the end of the deflate stream are read but ignored.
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
    unzCloseCurrentFile(archive);
    // minizip does not verify a member opened raw, so this is where a truncated stream, a wrong
    // length or changed content is caught.
    if (err == UNZ_OK && (!streamEnded || total != info.uncompressed_size || crc != info.crc)) {
        cocos2d::log("unzip: entry %s is damaged: %llu bytes with CRC %08lx, the archive says %llu with %08lx",
                     name.c_str(), static_cast<unsigned long long>(total), static_cast<unsigned long>(crc),
                     static_cast<unsigned long long>(info.uncompressed_size), static_cast<unsigned long>(info.crc));
        err = UNZ_CRCERROR;
    }
    // Flushed first because bytes written by fclose after the time was set would replace it with
    // the current time.
    if (err == UNZ_OK && std::fflush(out) == 0) {
        setEntryTime(::fileno(out), target, info.tmu_date);
    }
    // The last buffered bytes may fail only here, for example on a full disk. An earlier error is
    // kept as the result.
    if (std::fclose(out) != 0 && err == UNZ_OK) {
        cocos2d::log("unzip: cannot write %s: %s", target.c_str(), std::strerror(errno));
        err = UNZ_ERRNO;
    }
    // A file that was already there is not in this call's records, so it is deleted here; its old
    // content went when it was truncated.
    if (err != UNZ_OK && !made) {
        ::unlinkat(folder, leaf.c_str(), 0); // never leave a truncated member that looks whole
    }
    ::close(folder);
    return err;
}

void ZipExtraction::removeWhatWasMade()
{
    // By descriptor from the destination: a link put in place meanwhile is
    // neither followed nor removed in place of what was made.
    if (_destinationFd >= 0) {
        // Files go first, since a folder can only be removed once it is empty.
        for (const MadeFile& file : _madeFiles) {
            const int folder = reopenFolder(file.folder);
            if (folder >= 0) {
                ::unlinkat(folder, file.name.c_str(), 0);
                ::close(folder);
            }
        }
        // Parents were recorded before their children, so going backwards removes the deepest
        // folders first. A folder that holds something else stays, because AT_REMOVEDIR refuses a
        // non-empty one.
        for (size_t i = _folders.size(); i-- > 0;) {
            if (!_folders[i].made) {
                continue;
            }
            const int parent = reopenFolder(_folders[i].parent);
            if (parent >= 0) {
                ::unlinkat(parent, _folders[i].name.c_str(), AT_REMOVEDIR);
                ::close(parent);
            }
        }
    }
    // Handled last and deepest first, as these folders contain everything above, including the
    // destination itself if it was missing.
    for (auto it = _madeAboveDestination.rbegin(); it != _madeAboveDestination.rend(); ++it) {
        ::rmdir(it->c_str());
    }
    _madeFiles.clear();
    _folders.clear();
    _folderIndex.clear();
    _madeAboveDestination.clear();
}

bool ZipExtraction::run()
{
    if (!plan()) {
        // Nothing has been created yet, so there is nothing to remove. The one code covers every
        // reason for which planning fails; the log tells them apart.
        _result = kRefused;
        return false;
    }
    if (!openDestination()) {
        removeWhatWasMade();
        _result = kCreateFileFailed;
        return false;
    }
    unzFile archive = openArchive();
    if (archive == nullptr) {
        cocos2d::log("unzip: cannot open %s", _zipPath.c_str());
        removeWhatWasMade();
        _result = kNoArchive;
        return false;
    }
    std::vector<char> buffer(kReadBlockBytes);
    // An archive without entries succeeds and leaves just the destination folder.
    int err = _entries.empty() ? UNZ_OK : unzGoToFirstFile(archive);
    for (size_t i = 0; err == UNZ_OK && i < _entries.size(); ++i) {
        err = extractCurrent(archive, _entries[i], buffer);
        // Moves the archive on together with i, so that extractCurrent gets the planned entry
        // matching the header minizip stands at.
        if (err == UNZ_OK && i + 1 < _entries.size() && unzGoToNextFile(archive) != UNZ_OK) {
            err = kNextEntryFailed;
        }
    }
    unzClose(archive);
    if (err != UNZ_OK) {
        removeWhatWasMade();
    }
    _result = err;
    return err == UNZ_OK;
}

} // namespace NSUI
