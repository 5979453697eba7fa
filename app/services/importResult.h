// importResult: what one importDcm::import call did with its files, handed
// to its whenDone callback so that the screen can tell the user (a full disk
// above all).
// Owner: the import's requests share one; the worker fills it, the main loop
// reads it in the callback after the worker has let go.
#pragma once

#include <string>

struct importResult
{
    int imported = 0;       // stored and announced
    int alreadyPresent = 0; // the store held the file already; announced again, so a lost row comes back
    int notDicom = 0;       // not a DICOM image: unreadable as DICOM, a DICOMDIR, not a regular file
    int failed = 0;         // DICOM, but it could not be stored
    int notTried = 0;       // left out after the disk filled up
    std::string firstFailure; // the first failure's reason, e.g. "No space left on device"
    bool diskFull = false;  // the import stopped at a full disk
};
