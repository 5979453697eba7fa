// captureThumbnails: the PNG thumbnails of the DICOM favourites, and which of
// them are being made. A favourite "x.dcm" has its thumbnail in "x.png"
// beside it. A conversion writes a temporary file and renames it, so a
// thumbnail name that exists always holds a whole picture; a file being
// converted is not started a second time, and a file the library could not
// convert is not tried again in this run (each redraw of its cell would
// otherwise start another thread that fails the same way).
//
// Owner: the process (getInstance). Threads: any; the two sets are guarded
// by _lock. convert() runs on the caller's thread and must be called with
// the DICOM library's user guard held.
#pragma once

#include <mutex>
#include <set>
#include <string>

class captureThumbnails
{
public:
    // Appended to the thumbnail's name while it is written.
    static constexpr const char* kPartialSuffix = ".part";

    static captureThumbnails& getInstance();

    // The favourite's path without its last three characters, then "png"
    // (the stored favourites end in "dcm").
    static std::string thumbnailPathFor(const std::string& file);

    // True when the caller is to convert file now: no conversion of it is
    // running and none has failed. The file then counts as running until
    // finish().
    bool begin(const std::string& file);
    void finish(const std::string& file, bool converted);
    bool isRunning(const std::string& file) const;
    bool hasFailed(const std::string& file) const;

    // Opens file with its own reader and writes its first frame, in the
    // file's own window, to the thumbnail through a temporary name. False
    // (and a log line) when the library refuses the file or the rename fails.
    static bool convert(const std::string& file);

private:
    captureThumbnails() = default;

    mutable std::mutex _lock; // guards _running and _failed
    std::set<std::string> _running;
    std::set<std::string> _failed;
};
