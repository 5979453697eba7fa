// isSeriesPixelFile: the series cache's pixel file, "<key>.raw" beside the
// header file "<key>.prebin": every slice's pixels one after another in
// slice order and nothing else, so a file of another size is not the
// series'. It is read in one pass into the slices still empty, or one slice
// at a time from its offset, and written under a temporary name that is
// renamed only once the whole file is on disk, so a crash never leaves a
// full-size file with wrong pixels.
//
// Each block goes through the caller's functions, so the cache reader's tests
// can make a read come up short or hold a write while the series switches.
//
// Owner: static functions only. Threads: any thread; the caller keeps the
// slices from being freed or rebuilt meanwhile (the reader's _storageLock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace isImageSDK {

class isImageData;

class isSeriesPixelFile
{
public:
    using ReadBlock = std::function<size_t(std::FILE* file, unsigned char* out, size_t size)>;
    using WriteBlock = std::function<size_t(std::FILE* file, const unsigned char* bytes, size_t size)>;
    // Asked between blocks: true stops the write and renames nothing.
    using IsCancelled = std::function<bool()>;
    // Called once the temporary file is open, before the first block.
    using Opened = std::function<void()>;
    // Each slice's pixels and their size, in slice order.
    using Slices = std::vector<std::pair<const unsigned char*, size_t>>;

    // The file is written in blocks of this size, so a cancelling caller
    // waits for one block, not for the whole file.
    static constexpr size_t kWriteBlockBytes = 4u << 20;

    // The header path with ".prebin" replaced by ".raw" (".raw" added to any
    // other name, so never the header's own name); empty for an empty path.
    static std::string pathFor(const std::string& headerPath);
    // The size of a regular file, -1 when there is none.
    static long long fileSize(const std::string& path);
    // Sum over the output's slices of their pixel bytes: the size the file
    // must have.
    static uint64_t expectedBytes(const isImageData& output);

    // Reads the file (of expectedBytes bytes) into the slices still empty,
    // skipping loaded ones, and raises every slice's flag only when it was
    // read whole. When it cannot be opened or comes up short it logs which
    // slice and why, and every slice still empty reads zeros again; false.
    static bool read(const std::string& path, isImageData& output, uint64_t bytes, const ReadBlock& readBlock);
    // Reads size bytes from offset into out (one slice); false with why
    // (which, and the system's text) when the file cannot be opened or
    // comes up short. Any thread: each call opens the file for itself.
    static bool readSlice(const std::string& path, uint64_t offset, unsigned char* out, size_t size,
                          const ReadBlock& readBlock, std::string& why);
    // Writes the slices under a temporary name ending in ".part.raw" (the
    // buffer folder's clean-up removes one a crash left behind), syncs and
    // renames it to path. False, with the temporary file removed, on a
    // failed write, flush or rename or when cancelled.
    static bool write(const Slices& slices, const std::string& path, const WriteBlock& writeBlock,
                      const IsCancelled& isCancelled, const Opened& opened);
};

} // namespace isImageSDK
