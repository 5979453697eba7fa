// isDcmScan: turns a series folder of DICOM files into the series cache
// (isSeriesCacheFormat) and manages the buffer folder "lh/tmp/dcmbuf/" under
// the writable path that holds the caches.
//
// A series' cache files are named by its key: the 64-bit FNV-1a hash of the
// folder path (with a trailing "/", without the writable path in front when
// it lies under it) folded to 32 bits, written as unsigned decimal:
// "<key>.prebin" for the header file, "<key>.raw" for the pixel file.
//
// The scan reads every file's header (never its pixels), leaves out what
// cannot be shown, and writes a "volume" when the files form a regular stack
// (same size, spacing, codes, pixel type and orientation, positions on one
// line at one spacing, and not all at one position), else a "series". Slices
// of a volume run from the first instance number along the slice normal.
// Progress goes out as NOTIFY_ACTIVITY_PROGRESS (1001) int posts on the
// batch queue, no sender, no scope: 2, then up to 12, up to 92, 94, 97, 99.
//
// Owner: createBuffer runs on an object its user keeps on the stack for one
// call; everything else is static and keeps no state.
// Threads: createBuffer on the series loader's one-off thread; the static
// operations on any thread. Two scans of one folder at once are not guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace isImageSDK {

class isDcmFileInfo;

// The 64-bit FNV-1a hash of the text's bytes folded to 32 bits (high half
// XOR low half): the key of a cache, of a file in the pixel loader and of a
// measurement group.
uint32_t foldedKey(const std::string& text);

class isDcmScan
{
public:
    static constexpr const char* kBufferFolder = "lh/tmp/dcmbuf/";
    static constexpr const char* kHeaderExtension = ".prebin";
    static constexpr const char* kPixelExtension = ".raw";
    // Pixel files older than this are removed by clearOldBuffers.
    static constexpr int64_t kMaxPixelFileAgeSeconds = 7 * 24 * 60 * 60;

    isDcmScan();
    virtual ~isDcmScan();
    isDcmScan(const isDcmScan&) = delete;
    isDcmScan& operator=(const isDcmScan&) = delete;

    // Removes every pixel file of the buffer folder whose last change is
    // kMaxPixelFileAgeSeconds ago or more. Header files stay.
    static void clearOldBuffers();
    // Removes the folder's header and pixel files, each when it exists.
    static void deleteFolderBuffer(const std::string& folder);
    // When the folder's header file exists, removes it and its pixel file.
    static void removeBuffer(const std::string& folder);
    // Creates the buffer folder when missing; the folder's header path when
    // that file exists, else "".
    static std::string getBufferPath(const std::string& folder);
    // True for a complete header file of the current version whose records,
    // names and size agree; a truncated, foreign or inconsistent file is not
    // valid and is rebuilt by createBuffer.
    static bool isValidBuffer(const std::string& headerPath);
    // Scans the folder and writes its header file (removing any pixel file
    // of an earlier header). Always true: a failed scan shows as no header.
    bool createBuffer(const std::string& folder);

    // The writable path + kBufferFolder.
    static std::string getBufferFolder();
    static uint32_t getFolderKey(const std::string& folder);
    // Where the folder's files are, whether they exist or not.
    static std::string getHeaderPath(const std::string& folder);
    static std::string getPixelPath(const std::string& folder);

private:
    // Scans the listed files (paths below folder) and writes the header;
    // false when no header was written.
    bool scan(const std::string& folder, const std::vector<std::string>& relativePaths,
              const std::string& headerPath);
    // Reads one file; false when it is left out. Sets irregular for what
    // rules out a volume, even for a file that is then left out.
    bool readFile(const std::string& folder, const std::string& relativePath, isDcmFileInfo& info,
                  bool& irregular);

    std::unique_ptr<char[]> _tagBuffer; // every tag is read into it
};

} // namespace isImageSDK
