/*
 * Moves slice pixels between memory and one raw file that carries no layout of its own: slice
 * order and byte counts alone tell where a slice lies. read fills an image front to back,
 * readSlice fetches one stretch by its offset, and write streams the buffers into a temporary file
 * that gets its final name last. The pixelsLoaded flags link read to other threads: a raised flag
 * means the pixels are complete and no longer change. The caller's block functions do the
 * transfers, and a returned count other than the requested size is a failure.
 */
#include "isSeriesPixelFile.h"

#include "isDcmScan.h"
#include "isImageData.h"

#include "base/Console.h"
#include "base/PathText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace isImageSDK {

namespace {

// Takes the place of the pixel extension, so "k.raw" is first written as "k.part.raw". Both names
// lie in the same folder, which lets rename switch them without copying.
constexpr const char* kPartialEnding = ".part.raw";

} // namespace

std::string isSeriesPixelFile::pathFor(const std::string& headerPath)
{
    // Without this an empty path would come back as a bare extension, which looks like a usable
    // name.
    if (headerPath.empty()) {
        return std::string();
    }
    const std::string headerEnding = isDcmScan::kHeaderExtension;
    // "s1.prebin" becomes "s1.raw", while "s1.dat" becomes "s1.dat.raw".
    if (cocos2d::PathText::endsWith(headerPath, headerEnding)) {
        return headerPath.substr(0, headerPath.size() - headerEnding.size()) + isDcmScan::kPixelExtension;
    }
    return headerPath + isDcmScan::kPixelExtension;
}

long long isSeriesPixelFile::fileSize(const std::string& path)
{
    struct stat info {};
    // A folder or device gives -1 just like a missing file, while an empty regular file gives 0,
    // so the two cases stay apart.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

uint64_t isSeriesPixelFile::expectedBytes(const isImageData& output)
{
    // Summed in 64 bits: 3000 slices of 2 MiB are 6291456000 bytes, more than 32 bits can hold.
    uint64_t bytes = 0;
    for (size_t i = 0; i < output.peekSliceCount(); ++i) {
        bytes += output.peekSlice(static_cast<int>(i))->getByteCount();
    }
    return bytes;
}

bool isSeriesPixelFile::read(const std::string& path, isImageData& output, uint64_t bytes,
                             const ReadBlock& readBlock)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Carries the state of the whole pass: a failed open keeps the loop below from running, and a
    // failed slice ends it.
    bool whole = file != nullptr;
    if (!whole) {
        cocos2d::log("isSeriesPixelFile: cannot open the pixel file %s: %s", path.c_str(), std::strerror(errno));
    }
    for (size_t i = 0; i < output.peekSliceCount() && whole; ++i) {
        isSliceInfo* slice = output.peekSlice(static_cast<int>(i));
        const size_t size = static_cast<size_t>(slice->getByteCount());
        // Loaded pixels may be read elsewhere without a lock: never written again.
        if (slice->pixelsLoaded.load(std::memory_order_acquire)) {
            // Skipping keeps the file position in step with the slices: with slices of 100 bytes
            // and slice 0 loaded, slice 1 must still be read from byte 100.
            if (std::fseek(file, static_cast<long>(size), SEEK_CUR) != 0) {
                cocos2d::log("isSeriesPixelFile: cannot skip slice %zu of the pixel file %s: %s", i, path.c_str(),
                             std::strerror(errno));
                whole = false;
            }
            continue;
        }
        if (readBlock(file, slice->pixels, size) != size) {
            // bytes serves this message only; the file's size is not compared with it here.
            cocos2d::log("isSeriesPixelFile: short read of slice %zu from the pixel file %s (%llu bytes expected): %s",
                         i, path.c_str(), static_cast<unsigned long long>(bytes),
                         std::ferror(file) != 0 ? std::strerror(errno) : "the file ended early");
            whole = false;
        }
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    // Raised only when the whole file has been read: after a short read every
    // slice still empty comes from its DICOM file, and shows black until then.
    for (size_t i = 0; i < output.peekSliceCount(); ++i) {
        isSliceInfo* slice = output.peekSlice(static_cast<int>(i));
        if (whole) {
            // The release store pairs with acquire loads of the flag: a thread that sees it raised
            // also sees the pixels written before it.
            slice->pixelsLoaded.store(true, std::memory_order_release);
        } else if (!slice->pixelsLoaded) {
            // This also clears slices that were read in full before the failure, as their flags
            // were never raised. If the third of three empty slices comes up short, all three are
            // zeroed.
            std::memset(slice->pixels, 0, static_cast<size_t>(slice->getByteCount()));
        }
    }
    return whole;
}

bool isSeriesPixelFile::readSlice(const std::string& path, uint64_t offset, unsigned char* out, size_t size,
                                  const ReadBlock& readBlock, std::string& why)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    // Seeking past the end of a regular file succeeds, so an offset beyond it shows up as a short
    // read below.
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        why = "cannot seek to byte " + std::to_string(offset) + ": " + std::strerror(errno);
        ok = false;
    } else if (readBlock(file, out, size) != size) {
        // errno is consulted only when the stream reports an error. At a plain end of file it may
        // hold a value left by an earlier call.
        why = "short read of " + std::to_string(size) + " bytes at byte " + std::to_string(offset) + ": " +
              (std::ferror(file) != 0 ? std::strerror(errno) : "the file ended early");
        ok = false;
    }
    std::fclose(file);
    return ok;
}

bool isSeriesPixelFile::write(const Slices& slices, const std::string& path, const WriteBlock& writeBlock,
                              const IsCancelled& isCancelled, const Opened& opened)
{
    // path must end with the pixel extension, as names from pathFor do, because that many
    // characters are cut off its end.
    const std::string pixelEnding = isDcmScan::kPixelExtension;
    const std::string partial = path.substr(0, path.size() - pixelEnding.size()) + kPartialEnding;
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        cocos2d::log("isSeriesPixelFile: cannot write the pixel file %s: %s", partial.c_str(), std::strerror(errno));
        return false;
    }
    opened();
    bool ok = true;
    bool cancelled = false;
    for (size_t b = 0; b < slices.size() && ok && !cancelled; ++b) {
        const unsigned char* bytes = slices[b].first;
        size_t left = slices[b].second;
        while (left > 0) {
            if (isCancelled()) {
                // The break leaves only the inner loop; the flag is what ends the loop over the
                // slices.
                cancelled = true;
                break;
            }
            // A slice of 10 MiB goes out as blocks of 4, 4 and 2 MiB, with a cancel check before
            // each. A block never spans two slices, whose buffers need not be adjacent.
            const size_t size = std::min(left, kWriteBlockBytes);
            if (writeBlock(file, bytes, size) != size) {
                cocos2d::log("isSeriesPixelFile: short write of the pixel file %s: %s", partial.c_str(),
                             std::strerror(errno));
                ok = false;
                break;
            }
            bytes += size;
            left -= size;
        }
    }
    // Asked again because the cancel may have come during the last block; this spares the slow
    // sync below.
    if (cancelled || isCancelled()) {
        cocos2d::log("isSeriesPixelFile: stopped writing the pixel file %s: another series was opened",
                     partial.c_str());
        cancelled = true;
        ok = false;
    }
    // On disk before the rename, so that the name never stands for less.
    if (ok && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) {
        cocos2d::log("isSeriesPixelFile: cannot flush the pixel file %s: %s", partial.c_str(), std::strerror(errno));
        ok = false;
    }
    // fclose stands first in the condition so that the file is closed after a failure too; its own
    // error is logged only if nothing failed earlier.
    if (std::fclose(file) != 0 && ok) {
        cocos2d::log("isSeriesPixelFile: cannot close the pixel file %s: %s", partial.c_str(), std::strerror(errno));
        ok = false;
    }
    // The sync may have taken long, so this is the last chance to stop before the final name
    // appears.
    if (ok && isCancelled()) {
        cocos2d::log("isSeriesPixelFile: stopped writing the pixel file %s: another series was opened",
                     partial.c_str());
        ok = false;
    }
    // rename replaces an existing file of that name in one step, so a reader opening path finds
    // either the old file or the complete new one.
    if (ok && std::rename(partial.c_str(), path.c_str()) != 0) {
        cocos2d::log("isSeriesPixelFile: cannot rename %s to %s: %s", partial.c_str(), path.c_str(),
                     std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        std::remove(partial.c_str());
    }
    return ok;
}

} // namespace isImageSDK
