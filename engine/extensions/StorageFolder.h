// StorageFolder: the folder the resource updater writes into, held by a
// descriptor opened without following links. Files land by walking each
// component of their relative path from that descriptor, creating folders as
// needed and refusing any component that is a link, so neither a link placed
// inside the folder nor one standing in for it can send a file elsewhere.
//
// Owner: the updater's worker, for one update; the descriptors are its own.
#pragma once
#include <cstdint>
#include <string>

namespace cocos2d {
namespace extension {

class StorageFolder
{
public:
    StorageFolder() = default;
    ~StorageFolder();
    StorageFolder(const StorageFolder&) = delete;
    StorageFolder& operator=(const StorageFolder&) = delete;

    // Creates the folder when missing (its parents as needed) and opens it;
    // false, with error set, when it or the last part of its path is a link,
    // or it cannot be made or opened.
    bool open(const std::string& path, std::string& error);

    // A new empty file directly in the folder, open for writing (the
    // descriptor is the caller's); its name goes to name. -1 on failure.
    int createTemporary(std::string& name, std::string& error);

    // Moves the file made by createTemporary() to the relative path, whose
    // folders are created as needed. False, with error set, when a component
    // is a link or not a folder, or the move fails.
    bool place(const std::string& temporaryName, const std::string& relativePath, std::string& error);

    // Writes bytes as the file name, directly in the folder: into a
    // temporary file first, then moved over the name, so a reader sees the
    // old file or the new one whole. False, with error set, when the name is
    // a link (left as it is) or not a plain file, or the write fails.
    bool writeFile(const std::string& name, const std::string& bytes, std::string& error);

    // Removes a file made by createTemporary().
    void removeTemporary(const std::string& temporaryName);

    // Bytes free for an unprivileged user on the folder's file system; false
    // when it cannot be told.
    bool freeBytes(uint64_t& bytes) const;

private:
    int _fd = -1;
    std::string _path;
};

} // namespace extension
} // namespace cocos2d
