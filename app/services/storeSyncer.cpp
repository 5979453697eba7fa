#include "storeSyncer.h"

#include "DebugLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files opened at once in a round: the writeback of all of them is started
// before the first is waited for, within the process's descriptor limit.
constexpr size_t kFilesAtOnce = 128;

// A round of at least this many files is made durable by one sync of the
// file system. Each fdatasync ends with the disk asked to empty its write
// cache, even when another's journal commit already covered the file: a
// backlog of 1,500 slices cost 0.6 s of flushes after the last one came,
// while one syncfs writes the same and flushes once. A round of a few files
// (the syncer keeping up with one sender) syncs just those files, so that
// what other programs wrote is not waited for.
constexpr size_t kFilesForOneSync = 64;

// A descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Descriptor(Descriptor&& other) noexcept : _fd(other._fd) { other._fd = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

std::string failureOn(const std::string& path, int error)
{
    return "cannot sync " + path + ": " + std::strerror(error);
}

// The file's folder and each one above it down to root (both ending with
// "/"): a new folder's entry lies in its parent.
void addFoldersOf(const std::string& path, const std::string& root, std::set<std::string>& folders)
{
    std::string folder = path.substr(0, path.rfind('/') + 1);
    while (!folder.empty() && folders.insert(folder).second) {
        if (folder.size() <= root.size() || folder.compare(0, root.size(), root) != 0) {
            break;
        }
        folder = folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
    }
}

// A folder that is gone (a delete took it) needs nothing.
bool syncFolder(const std::string& folder, std::string& failure)
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT) {
        return true;
    }
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        failure = failureOn(folder, errno);
        return false;
    }
    return true;
}

} // namespace

storeSyncer::~storeSyncer()
{
    stop();
}

void storeSyncer::start(const std::string& root, SyncFunction sync)
{
    stop();
    std::lock_guard<std::mutex> lock(_mutex);
    _root = root;
    // Held from the start: syncfs tells a failed write on the file system
    // only to descriptors opened before it, unless nobody has been told yet.
    _rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status = {};
    if (_rootFd >= 0 && ::fstat(_rootFd, &status) == 0) {
        _rootDevice = status.st_dev;
    } else if (_rootFd >= 0) {
        ::close(_rootFd);
        _rootFd = -1;
    }
    _sync = std::move(sync);
    _stopping = false;
    _running = true;
    _thread = std::thread([this]() { run(); });
}

void storeSyncer::stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_thread.joinable()) {
            return;
        }
        _stopping = true;
    }
    _changed.notify_all();
    _thread.join();
    if (_rootFd >= 0) {
        ::close(_rootFd);
        _rootFd = -1;
    }
}

uint64_t storeSyncer::noteWritten(const std::string& path)
{
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _files.push_back(path);
        mark = ++_noted;
    }
    _changed.notify_all();
    return mark;
}

uint64_t storeSyncer::noteWritten()
{
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _wholeStore = true;
        mark = ++_noted;
    }
    _changed.notify_all();
    return mark;
}

uint64_t storeSyncer::getMark()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _noted;
}

bool storeSyncer::waitFor(uint64_t mark, std::string& failure)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (_synced >= mark) {
        return true;
    }
    if (_running) {
        const uint64_t since = _ended;
        // A running sync that began after the mark covers it; else one is asked for.
        if (!_syncing || _begun < mark) {
            ++_requests;
            _changed.notify_all();
        }
        _changed.wait(lock, [&]() {
            return _synced >= mark || !_running || (_failedAt > since && _failedBegun >= mark);
        });
        if (_synced >= mark) {
            return true;
        }
        if (_running) {
            failure = _failure;
            return false;
        }
    }
    // No thread (stopped, or never started): the caller syncs.
    lock.unlock();
    return _sync ? _sync(_root, failure) : syncFileSystem(_root, failure);
}

bool storeSyncer::syncRound(const std::vector<std::string>& files, bool wholeStore, std::string& failure)
{
    if (_sync) {
        return _sync(_root, failure);
    }
    // The file system's own sync covers the noted files as well.
    if (wholeStore) {
        return syncFileSystem(_root, failure);
    }
    if (files.size() >= kFilesForOneSync && _rootFd >= 0) {
        // A file the store's file system does not hold (a folder mounted
        // from elsewhere), or that cannot be looked at, is synced by itself.
        std::vector<std::string> elsewhere;
        for (const std::string& path : files) {
            struct stat status = {};
            if (::stat(path.c_str(), &status) != 0 ? errno != ENOENT : status.st_dev != _rootDevice) {
                elsewhere.push_back(path);
            }
        }
        // A failed write anywhere on the file system fails syncfs; the files'
        // own syncs then tell whether it was one of these.
        if (::syncfs(_rootFd) == 0) {
            return syncFiles(elsewhere, _root, failure);
        }
    }
    return syncFiles(files, _root, failure);
}

void storeSyncer::run()
{
    pthread_setname_np(pthread_self(), "storeSyncer");
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this]() { return _stopping || _noted > _begun || _requests > _served; });
        if (_stopping) {
            break;
        }
        const uint64_t begun = _noted;
        _begun = begun;
        _served = _requests;
        _syncing = true;
        std::vector<std::string> files;
        files.swap(_files);
        const bool wholeStore = _wholeStore;
        _wholeStore = false;
        lock.unlock();
        std::string failure;
        const bool ok = syncRound(files, wholeStore, failure);
        lock.lock();
        _syncing = false;
        ++_ended;
        if (ok) {
            _synced = begun;
        } else {
            _failedAt = _ended;
            _failedBegun = begun;
            _failure = failure;
            // The next round (a wait asks for it) tries them again.
            _files.insert(_files.begin(), files.begin(), files.end());
            _wholeStore = _wholeStore || wholeStore;
            NSUI::debugLog("dicomDB: %s", failure.c_str());
        }
        _changed.notify_all();
    }
    _running = false;
    _changed.notify_all();
}

bool storeSyncer::syncFileSystem(const std::string& root, std::string& failure)
{
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        failure = "cannot sync " + root + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

bool storeSyncer::syncFiles(const std::vector<std::string>& paths, const std::string& root, std::string& failure)
{
    std::set<std::string> folders;
    for (size_t first = 0; first < paths.size(); first += kFilesAtOnce) {
        const size_t end = std::min(paths.size(), first + kFilesAtOnce);
        std::vector<std::pair<Descriptor, const std::string*>> open;
        for (size_t i = first; i < end; ++i) {
            Descriptor fd(::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC));
            if (fd.get() < 0) {
                if (errno == ENOENT) {
                    continue;
                }
                failure = failureOn(paths[i], errno);
                return false;
            }
            // Only a start: the waits below then find most of it written.
            ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            open.emplace_back(std::move(fd), &paths[i]);
        }
        for (const auto& [fd, path] : open) {
            if (::fdatasync(fd.get()) != 0) {
                failure = failureOn(*path, errno);
                return false;
            }
            addFoldersOf(*path, root, folders);
        }
    }
    for (const std::string& folder : folders) {
        if (!syncFolder(folder, failure)) {
            return false;
        }
    }
    return true;
}
