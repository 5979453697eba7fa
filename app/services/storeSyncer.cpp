#include "storeSyncer.h"

#include "DebugLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

storeSyncer::~storeSyncer()
{
    stop();
}

void storeSyncer::start(const std::string& root, SyncFunction sync)
{
    stop();
    std::lock_guard<std::mutex> lock(_mutex);
    _root = root;
    _sync = sync ? std::move(sync) : SyncFunction(&storeSyncer::syncFileSystem);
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
}

uint64_t storeSyncer::noteWritten()
{
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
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
        lock.unlock();
        std::string failure;
        const bool ok = _sync(_root, failure);
        lock.lock();
        _syncing = false;
        ++_ended;
        if (ok) {
            _synced = begun;
        } else {
            _failedAt = _ended;
            _failedBegun = begun;
            _failure = failure;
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
