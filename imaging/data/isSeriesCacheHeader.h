// isSeriesCacheHeader: what the cache reader may build from a series cache
// header file, and the slices it builds. A whole file is checked before
// anything is built from it: its layout (isSeriesCacheFormat::readFile), then
// every record: a size and pixel type a slice can have, a file name that
// stays inside the series folder, and no file named twice (two slices from
// one file would show one image in another's place). A file that fails is
// "broken": the reader removes it so that the next opening rebuilds it. A
// header of another kind is "foreign": not ours to judge, it stays in place.
//
// Owner: static functions only; nothing is logged here, every failure comes
// back as a sentence for the caller to log. Threads: any thread; the caller
// keeps others from reading the output while its slices are built.
#pragma once

#include "isSeriesCacheFormat.h"

#include <string>

namespace isImageSDK {

class isImageData;

class isSeriesCacheHeader
{
public:
    enum class Opened
    {
        cannotOpen,
        tooShort,
        whole,
    };

    enum class Verdict
    {
        usable,
        cannotOpen, // why says which file and the system's reason
        foreign,    // why names the kind found
        broken,     // why says what is wrong; the file is to be removed
    };

    // The 68-byte block at the start of the file; hasMagic tells whether it
    // begins with the cache's magic (false unless the block is whole).
    static Opened readMagic(const std::string& path, bool& hasMagic, std::string& why);

    // Reads and checks the whole file into cache.
    static Verdict read(const std::string& path, isSeriesCache& cache, std::string& why);

    // The slices of output from the records of a checked cache: one slice per
    // record for a "series", one volume for a "volume". Each slice takes its
    // record's display, patient and PET fields, the file folder + name (the
    // folder ends with "/") and zeroed pixels not yet loaded; the output
    // takes dataKey. False with why when a slice or the volume cannot be made.
    static bool buildSlices(const isSeriesCache& cache, const std::string& folder, const std::string& dataKey,
                            isImageData& output, std::string& why);
};

} // namespace isImageSDK
