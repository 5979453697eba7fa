// FolderRemoval: removes one folder and everything below it, working from
// descriptors (openat, unlinkat) so that no symbolic link inside it is ever
// followed: a link is removed as the entry it is. It walks without recursion
// and holds one open folder and one name at a time, so a tree of any depth
// (an archive can leave tens of thousands of nested folders) is removed in
// the same small memory and never runs out of stack or descriptors.
//
// Owner: the caller, for one removal, on its own thread.
#pragma once
#include <string>

namespace cocos2d {

class FolderRemoval
{
public:
    // The folder name inside the open folder parent (the caller keeps that
    // descriptor); shown names the folder in log lines.
    FolderRemoval(int parent, const std::string& name, const std::string& shown);

    // False, after a log line naming the entry, at the first entry that
    // cannot be removed; what was removed before it stays removed.
    bool run();

private:
    // Removes the entries of the open folder that can go at once (files,
    // links, empty folders); the name of the first folder that still holds
    // something goes to busy. False on a failure.
    bool clearFolder(int folder, std::string& busy);
    void logFailure(const std::string& entry, int error) const;

    const int _parent;
    const std::string _name;
    const std::string _shown;
    size_t _depth = 0; // levels below the folder being removed
};

} // namespace cocos2d
