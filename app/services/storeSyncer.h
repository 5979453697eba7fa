// storeSyncer: makes the files written into the DICOM store durable on a
// thread of its own, so that the disk writes them while more arrive instead
// of after the batch that names them was formed. Each file handed to the
// study database is noted as it arrives; the syncer then runs one syncfs of
// the store after another for as long as files were noted since its last one
// began. The indexer waits only until a sync that began after its batch's
// last file was noted has ended: usually one already running.
//
// One syncfs covers the files and their new folders together and costs what
// the disk takes to write the data (measured against fdatasync of each file:
// a quarter to an eighth of the time for 2,000 slices of 512 x 512); it also
// flushes what other programs wrote to the same file system.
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
#include <thread>

class storeSyncer
{
public:
    storeSyncer() = default;
    ~storeSyncer(); // stops the thread
    storeSyncer(const storeSyncer&) = delete;
    storeSyncer& operator=(const storeSyncer&) = delete;

    // What one sync does: true when everything written below root so far is
    // on disk, else false with the reason in failure. Tests give their own.
    using SyncFunction = std::function<bool(const std::string& root, std::string& failure)>;
    // One syncfs of the file system that holds root.
    static bool syncFileSystem(const std::string& root, std::string& failure);

    // Starts the thread for the store below root (syncFileSystem when sync is
    // empty); restarts it for another root.
    void start(const std::string& root, SyncFunction sync = nullptr);
    // Wakes and joins the thread; a wait after it syncs on the caller's thread.
    void stop();

    // A file below the root is written and closed: the next sync covers it.
    // Returns the mark that covers it (and every file noted before it).
    uint64_t noteWritten();
    // What a sync must cover for every file noted so far.
    uint64_t getMark();
    // Blocks until every file noted before mark was taken is on disk; false
    // with the reason in failure when the sync that should cover them failed.
    bool waitFor(uint64_t mark, std::string& failure);

private:
    void run();

    // Written by start before the thread runs, read-only while it runs.
    std::string _root;
    SyncFunction _sync;
    std::thread _thread;

    // Lock order: taken alone; never held across a syncfs.
    std::mutex _mutex; // guards the fields below
    std::condition_variable _changed;
    uint64_t _noted = 0;  // files noted so far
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
