// importResult: what one importDcm::import call did with its files, handed
// to its whenDone callback so that the screen can tell the user (a full disk
// above all).
// Owner: the import's requests share one; the main loop fills in what the
// folder listing left out before the first request is queued, the worker
// fills in the rest, the main loop reads it in the callback after the worker
// has let go.
#pragma once

#include <map>
#include <string>
#include <vector>

struct importResult
{
    int imported = 0;       // stored and announced
    int alreadyPresent = 0; // the store held the file already; announced again, so a lost row comes back
    int notDicom = 0;       // readable, but not a DICOM file
    int failed = 0;         // DICOM, but it could not be stored
    int notTried = 0;       // left out after the disk filled up
    std::string firstFailure; // the first failure's reason, e.g. "No space left on device"
    bool diskFull = false;  // the import stopped at a full disk
    // Everything else left out, counted by reason: "a FIFO", "a DICOMDIR",
    // "unreadable: Permission denied", "Too many levels of symbolic
    // links", ...
    std::map<std::string, int> skipped;
    // Zip archives the folder held, not imported: the caller decides whether
    // to unpack them.
    std::vector<std::string> archives;

    // Adds other's counts and reasons to these; the first failure stays the
    // earlier one unless other filled the disk.
    void add(const importResult& other);
    int skippedCount() const;
};
