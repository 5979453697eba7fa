/*
 * Syncs folders to disk with fsync and lets threads that wait on the same folder share one sync.
 * Each folder counts its rounds begun and ended; a caller runs the next round itself or sleeps
 * until another thread's has ended. The set of known folders is plain bookkeeping beside this:
 * syncEntries() neither reads nor fills it.
 */
#include "dcmSyncedFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dcmSDK {

namespace {

// "" when done, else the reason.
std::string syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::string failure = "syncing " + folder + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return failure;
    }
    ::close(fd);
    return std::string();
}

} // namespace

bool dcmSyncedFolders::contains(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _folders.count(folder) != 0;
}

void dcmSyncedFolders::add(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _folders.insert(folder);
}

bool dcmSyncedFolders::syncEntries(const std::string& folder, std::string& error)
{
    std::unique_lock<std::mutex> lock(_mutex);
    Rounds& rounds = _rounds[folder];
    // A round already running may have begun before the caller's entry was
    // made: only the next one counts.
    const uint64_t needed = rounds.begun + 1;
    // With round 3 running, begun is 3 and needed is 4: the caller sleeps through round 3, then
    // runs round 4 or waits for whichever thread started it.
    while (rounds.ended < needed) {
        if (rounds.running) {
            _roundEnded.wait(lock);
            continue;
        }
        rounds.running = true;
        const uint64_t mine = ++rounds.begun;
        // The lock is free during the slow fsync; running keeps a second round off this folder,
        // and the map reference survives insertions.
        lock.unlock();
        std::string failure = syncFolder(folder);
        lock.lock();
        rounds.running = false;
        rounds.ended = mine;
        rounds.failure = std::move(failure);
        _roundEnded.notify_all();
    }
    if (rounds.failure.empty())
        return true;
    error = rounds.failure;
    return false;
}

} // namespace dcmSDK
