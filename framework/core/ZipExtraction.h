// ZipExtraction: one unpacking of an archive into a destination folder, for
// unzipFile(). Before anything is created the whole archive is planned: every
// entry name must stay inside the destination, the entries' data may not
// overlap (many entries pointing at one member would multiply it), their
// count, their paths' length and depth are bounded and the sizes they
// declare, with a block for each folder, must fit the free space. Then
// folders and files are created by walking from the destination's descriptor
// without following links, each member is stopped at its declared size, and
// when anything fails every file and folder this extraction created is
// removed again.
//
// Owner: unzipFile(), on its caller's thread, for one call.
#pragma once
#include <minizip/unzip.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NSUI {

class ZipExtraction
{
public:
    // Entries an archive may hold; more is refused before anything is made.
    static constexpr uint64_t kMaxEntries = 200000;
    // An entry's path may not be longer, nor nest deeper: a path of tens of
    // thousands of folders can be unpacked but never walked or removed by
    // the rest of the system.
    static constexpr size_t kMaxNameBytes = 4096;
    static constexpr size_t kMaxNameParts = 64;

    // destination ends in "/".
    ZipExtraction(const std::string& zipPath, const std::string& destination);
    ~ZipExtraction();
    ZipExtraction(const ZipExtraction&) = delete;
    ZipExtraction& operator=(const ZipExtraction&) = delete;

    // True when every entry was unpacked whole.
    bool run();
    // The failure's code, kept from the command-line tool this replaces.
    int getResult() const { return _result; }

private:
    struct Entry
    {
        std::string name; // forward slashes
        uint64_t size = 0;
        uint64_t dataStart = 0;
        uint64_t dataEnd = 0;
    };

    // A folder below the destination that an entry's path walked through:
    // its name in its parent, so that the paths kept grow with the number
    // of folders, not with their depth.
    struct Folder
    {
        size_t parent = kDestination;
        std::string name;
        bool made = false; // by this extraction
    };
    // A file this extraction created: its folder and its name there.
    struct MadeFile
    {
        size_t folder = kDestination;
        std::string name;
    };
    static constexpr size_t kDestination = static_cast<size_t>(-1);

    unzFile openArchive() const;
    bool plan();
    // The folders the entries' paths name, each counted once.
    uint64_t countFolders() const;
    bool hasRoomFor(uint64_t folders) const;
    bool openDestination();
    // The folder at relative (no trailing slash; empty for the destination),
    // made where missing, and its index in _folders (kDestination for the
    // destination itself); -1 when a part is a link or cannot be made.
    int openFolder(const std::string& relative, size_t& index);
    // The folder of that index opened again, without making or following
    // anything; -1 when it is gone or became a link.
    int reopenFolder(size_t index) const;
    int extractCurrent(unzFile archive, const Entry& entry, std::vector<char>& buffer);
    void removeWhatWasMade();

    const std::string _zipPath;
    const std::string _destination;
    std::vector<Entry> _entries;
    uint64_t _totalBytes = 0;
    int _destinationFd = -1;
    std::vector<std::string> _madeAboveDestination; // full paths, parents first
    std::vector<Folder> _folders;                   // parents before their children
    std::map<std::pair<size_t, std::string>, size_t> _folderIndex; // (parent, name) -> index
    std::vector<MadeFile> _madeFiles;
    int _result = 0;
};

} // namespace NSUI
