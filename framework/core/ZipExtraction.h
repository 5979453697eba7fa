// ZipExtraction: one unpacking of an archive into a destination folder, for
// unzipFile(). Before anything is created the whole archive is planned: every
// entry name must stay inside the destination, the entries' data may not
// overlap (many entries pointing at one member would multiply it), their
// count is bounded and the sizes they declare must fit the free space. Then
// folders and files are created by walking from the destination's descriptor
// without following links, each member is stopped at its declared size, and
// when anything fails every file and folder this extraction created is
// removed again.
//
// Owner: unzipFile(), on its caller's thread, for one call.
#pragma once
#include <minizip/unzip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace NSUI {

class ZipExtraction
{
public:
    // Entries an archive may hold; more is refused before anything is made.
    static constexpr uint64_t kMaxEntries = 200000;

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

    unzFile openArchive() const;
    bool plan();
    bool openDestination();
    // The folder at relative (no trailing slash; empty for the destination),
    // made where missing; -1 when a part is a link or cannot be made.
    int openFolder(const std::string& relative);
    int extractCurrent(unzFile archive, const Entry& entry, std::vector<char>& buffer);
    void removeWhatWasMade();

    const std::string _zipPath;
    const std::string _destination;
    std::vector<Entry> _entries;
    uint64_t _totalBytes = 0;
    int _destinationFd = -1;
    std::vector<std::string> _madeFolders; // full paths, parents first
    std::vector<std::string> _madeFiles;
    int _result = 0;
};

} // namespace NSUI
