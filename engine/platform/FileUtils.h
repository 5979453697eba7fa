// FileUtils: the process-wide file service. Finds resources along an ordered
// list of search paths, reads files as bytes, text or property lists, manages
// folders and files, gives the writable folder, and shows the desktop's file
// chooser.
//
// Owner: the singleton, made on first getInstance() and released by
// destroyInstance() at exit. Threads: any thread may call the file, folder and
// lookup operations (workers read and write files); the search paths and the
// lookup cache are guarded inside. openFileDialog blocks its caller;
// openFileDialogAsync runs the chooser on its own thread ("fileChooser"),
// which destroyInstance waits for (a desktop chooser still open is closed).
//
// Lookup of a relative name: each search path in order, then the resource
// root; the first regular file found wins and is cached until the search paths
// or the root change, or until that file is gone. A relative search path is taken below the resource root.
// An absolute name is returned unchanged without a lookup.
#pragma once

#include "base/Data.h"
#include "base/Value.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <sys/types.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class FileUtils
{
public:
    enum class FileDialogKind { FILE = 0, FOLDER = 1 };
    // Stands in for the desktop chooser (tests): given the filter and the
    // kind, returns the chosen path or "" for a cancel.
    using FileDialogHandler = std::function<std::string(const std::string& filter, FileDialogKind kind)>;
    // Gets the choice of an openFileDialogAsync ("" for a cancel), on the
    // chooser's thread.
    using FileDialogDone = std::function<void(const std::string& chosenPath)>;

    static FileUtils* getInstance();
    static void destroyInstance();

    // --- Resource lookup ---------------------------------------------------
    // Full path of a resource; "" (and a log line) when no search path has it.
    std::string fullPathForFilename(const std::string& filename) const;
    // Replaces the list; the root is searched after them in any case.
    void setSearchPaths(const std::vector<std::string>& searchPaths);
    // Adds a path at the end, or at the front. A path already in the list is
    // not added twice: at the front it moves there, at the end it stays put.
    void addSearchPath(const std::string& path, bool front = false);
    // The search paths as full folder paths ending in "/", in lookup order.
    std::vector<std::string> getSearchPaths() const;
    // The folder relative search paths are taken from. Default:
    // $GLENARCH_RESOURCES, else the first folder "resources" found beside the
    // executable or one of its parent folders, else the executable's folder.
    void setDefaultResourceRootPath(const std::string& path);
    std::string getDefaultResourceRootPath() const;
    // Forgets every cached lookup.
    void purgeCachedEntries();

    // --- Files and folders ---------------------------------------------------
    bool isAbsolutePath(const std::string& path) const;
    // A regular file, by full path or by lookup of a relative name.
    bool isFileExist(const std::string& filename) const;
    // A folder, by full path or below one of the search paths.
    bool isDirectoryExist(const std::string& dirPath) const;
    // Creates the folder and its missing parents; true when it exists after.
    bool createDirectory(const std::string& dirPath) const;
    // Removes the folder and everything in it (symbolic links are removed,
    // not followed). False when it did not exist or could not be removed.
    bool removeDirectory(const std::string& dirPath) const;
    bool removeFile(const std::string& filePath) const;
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) const;
    bool renameFile(const std::string& folder, const std::string& oldName, const std::string& newName) const;
    // Size in bytes; -1 when missing.
    long getFileSize(const std::string& filePath) const;
    // The path in the form fopen() takes (UTF-8 here, so unchanged).
    std::string getSuitableFOpen(const std::string& filenameUtf8) const;

    // The whole file; empty (and a log line) when missing or unreadable.
    Data getDataFromFile(const std::string& filename) const;
    std::string getStringFromFile(const std::string& filename) const;

    // XML property lists whose root is a dict. A missing or malformed file
    // gives an empty map and a log line naming the file and the parser's text.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    ValueMap getValueMapFromData(const char* data, int size) const;

    // --- Writable folder -----------------------------------------------------
    // Ends with "/"; created on first use. $GLENARCH_WRITABLE_PATH when set,
    // else the platform folder (see getNativeWritableAbsolutePath), unless
    // setWritablePath chose another.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);
    // The platform's own data folder for this application, ignoring any
    // override: $XDG_DATA_HOME/glenarch/, else ~/.local/share/glenarch/.
    std::string getNativeWritableAbsolutePath() const;

    // --- File chooser --------------------------------------------------------
    // Shows the desktop's chooser (zenity, when a display exists) and fills
    // chosenPath with the choice, or "" when cancelled or no chooser can be
    // shown. An empty filter shows every file. Returns whether a path was
    // chosen. Blocks the calling (main) thread while the chooser is open.
    bool openFileDialog(const std::string& filter, std::string& chosenPath,
                        FileDialogKind kind = FileDialogKind::FILE);
    // The same chooser on its own thread: returns at once, and whenClosed
    // gets the choice there. While one is open, a second call shows nothing
    // and returns false.
    bool openFileDialogAsync(const std::string& filter, FileDialogKind kind, FileDialogDone whenClosed);
    bool isFileDialogOpen() const { return _dialogOpen.load(); }
    // An empty handler restores the desktop chooser.
    void setFileDialogHandler(FileDialogHandler handler);

private:
    FileUtils();
    ~FileUtils();

    std::string lookup(const std::string& filename) const; // "" when not found, no log
    std::string resolveSearchPath(const std::string& path) const; // needs _mutex
    void rebuildSearchPaths(); // needs _mutex

    mutable std::mutex _mutex; // guards everything below
    std::string _resourceRoot;                 // ends with "/"
    std::vector<std::string> _requestedPaths;  // as the caller gave them
    std::vector<std::string> _searchPaths;     // resolved, each ending with "/"
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;                 // override; "" = environment or platform
    FileDialogHandler _fileDialogHandler;

    // The chooser's thread runs detached; the destructor closes a desktop
    // chooser still open and waits until the thread has let go of this.
    std::mutex _dialogMutex;                   // guards nothing but the wait below
    std::condition_variable _dialogClosed;     // signalled when _dialogOpen turns false
    std::atomic<bool> _dialogOpen{false};
    std::atomic<pid_t> _dialogChild{0}; // the desktop chooser's process while it runs, else 0
};

} // namespace cocos2d
