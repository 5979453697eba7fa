// storeSyncer: makes the files written into the DICOM store durable on a
// thread of its own, so that the disk writes them while more arrive instead
// of after the batch that names them was formed. Each file handed to the
// study database is noted with its path as it arrives; the syncer then makes
// the files noted since its last round durable, one round after another for
// as long as files are noted: each file's data (all of a round's files are
// started before the first is waited for) and then the folders from each
// file's own up to the root, so that a new series folder's entry is durable
// with its first file. The indexer waits only until a round that began after
// its batch's last file was noted has ended: usually one already running.
//
// A round of a few files (the syncer keeping up with one sender) syncs only
// those: a syncfs of the whole file system, which the store used for every
// round before, also waits for what other programs wrote, and one after
// another they held every file creation in the store behind the journal's
// commits. A round of many (a backlog behind several senders) is one syncfs
// instead: each file's own sync ends with the disk emptying its write cache,
// and those flushes, not the writing, made most of the wait after the last
// file came. A file that syncfs does not cover (on another file system) is
// still synced by itself. A note without a path (files of an earlier run,
// found by the start's pass) costs one syncfs.
//
// Owner: dicomDBIndexer (a member). Threads: noteWritten on any thread (the
// main loop, the start's pass), getMark on any thread; waitFor on the
// indexing thread; start and stop on the owner's thread while nobody waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class storeSyncer
{
public:
    storeSyncer() = default;
    ~storeSyncer(); // stops the thread
    storeSyncer(const storeSyncer&) = delete;
    storeSyncer& operator=(const storeSyncer&) = delete;

    // What one round does instead of syncing the noted files: true when
    // everything written below root so far is on disk, else false with the
    // reason in failure. Tests give their own.
    using SyncFunction = std::function<bool(const std::string& root, std::string& failure)>;
    // One syncfs of the file system that holds root.
    static bool syncFileSystem(const std::string& root, std::string& failure);
    // Each file's data, then every folder from each file's own up to root
    // (which ends with "/"), on disk. A file that is gone (deleted since it
    // was noted) needs nothing. False with the path and the system's reason
    // at the first failure.
    static bool syncFiles(const std::vector<std::string>& paths, const std::string& root, std::string& failure);

    // Starts the thread for the store below root (with sync, every round
    // runs it instead of syncing what was noted); restarts it for another root.
    void start(const std::string& root, SyncFunction sync = nullptr);
    // Wakes and joins the thread; a wait after it syncs on the caller's thread.
    void stop();

    // The file at path (below the root) is written and closed: the next
    // round covers it. Returns the mark that covers it (and every file noted
    // before it).
    uint64_t noteWritten(const std::string& path);
    // Files below the root whose paths are not known: the next round syncs
    // the whole file system.
    uint64_t noteWritten();
    // What a sync must cover for every file noted so far.
    uint64_t getMark();
    // Blocks until every file noted before mark was taken is on disk; false
    // with the reason in failure when the sync that should cover them failed.
    bool waitFor(uint64_t mark, std::string& failure);

private:
    void run();
    bool syncRound(const std::vector<std::string>& files, bool wholeStore, std::string& failure);

    // Written by start before the thread runs, read-only while it runs.
    std::string _root;
    int _rootFd = -1; // open from start to stop
    dev_t _rootDevice = 0;
    SyncFunction _sync;
    std::thread _thread;

    // Lock order: taken alone; never held across a syncfs.
    std::mutex _mutex; // guards the fields below
    std::condition_variable _changed;
    uint64_t _noted = 0;  // notes so far
    std::vector<std::string> _files; // noted since the running or last round began
    bool _wholeStore = false;        // a note without a path came since then
    uint64_t _begun = 0;  // the count of noted files the running or last sync began with
    uint64_t _synced = 0; // the count the last successful sync began with: these are on disk
    uint64_t _requests = 0; // waits that asked for a sync of their own
    uint64_t _served = 0;   // requests the running or last sync answers
    uint64_t _ended = 0;    // syncs ended so far
    uint64_t _failedAt = 0; // _ended after the last failed sync (0: none failed)
    uint64_t _failedBegun = 0; // what the last failed sync began with
    std::string _failure;      // and why it failed
    bool _syncing = false; // a sync is running, begun with _begun
    bool _running = false;
    bool _stopping = false;
};
