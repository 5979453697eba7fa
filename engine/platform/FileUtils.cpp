/*
 * Finds, reads and changes files for the rest of the engine through one shared object. A relative
 * name goes through lookup(), which tries the search folders in order and remembers hits; the
 * readers build on it and return an empty result on failure. Requested search paths are kept as
 * given and resolved again whenever they or the resource root change. _mutex guards the paths, the
 * cache and the dialog handler, and is not held while a file is read or a dialog is open. The
 * asynchronous chooser runs on a detached thread that uses this object, so the destructor waits
 * for it.
 */
#include "FileUtils.h"

#include "FolderRemoval.h"
#include "ProgramRun.h"
#include "PlistParser.h"
#include "base/Console.h"
#include "base/PathText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace cocos2d {

namespace {

constexpr const char* kWritablePathVariable = "GLENARCH_WRITABLE_PATH";
constexpr const char* kResourcesVariable = "GLENARCH_RESOURCES";
constexpr const char* kApplicationFolder = "glenarch";

std::mutex s_instanceMutex; // guards s_instance
FileUtils* s_instance = nullptr;

// Keeps a lone "/" so that the root folder does not turn into an empty path.
std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string getEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string executableFolder()
{
    char buffer[PATH_MAX];
    // readlink does not end the text with a zero byte, so the string below is built from the
    // returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) {
        log("FileUtils: cannot read /proc/self/exe: %s", std::strerror(errno));
        return "./";
    }
    std::string path(buffer, static_cast<size_t>(length));
    // Cuts after the last slash and keeps it: "/opt/game/bin/app" gives "/opt/game/bin/".
    return path.substr(0, path.find_last_of('/') + 1);
}

// The environment variable wins without a check that the folder exists. Otherwise the search
// climbs from the executable's folder to the nearest parent that holds a "resources" folder, and
// settles for the executable's folder when there is none.
std::string defaultResourceRoot()
{
    const std::string fromEnvironment = getEnvironment(kResourcesVariable);
    if (!fromEnvironment.empty()) {
        return PathText::withSlash(fromEnvironment);
    }
    const std::string exeFolder = executableFolder();
    std::string folder = withoutSlash(exeFolder);
    // From "/opt/game/bin" this tries /opt/game/bin/resources, /opt/game/resources and
    // /opt/resources. It stops there, since the next parent is the root itself.
    while (!folder.empty()) {
        if (isFolder(folder + "/resources")) {
            return folder + "/resources/";
        }
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            break;
        }
        folder.resize(slash);
    }
    return exeFolder;
}

// Replaces out with the file's bytes. True with an empty out means an empty file; every failure is
// logged and returns false, also with an empty out.
bool readWholeFile(const std::string& path, Data& out)
{
    out.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        log("FileUtils: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    struct stat info;
    // Opening a folder for reading can succeed, and a pipe could block or never end, so only
    // regular files go on. Asking the open handle, not the path, checks the very file that is
    // read.
    if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        log("FileUtils: cannot read %s: not a regular file", path.c_str());
        return false;
    }
    // Read to the end rather than trusting the size: the file may grow.
    size_t capacity = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 4096;
    size_t used = 0;
    auto* bytes = static_cast<unsigned char*>(std::malloc(capacity));
    if (bytes == nullptr) {
        log("FileUtils: cannot read %s: out of memory for %zu bytes", path.c_str(), capacity);
        return false;
    }
    for (;;) {
        // A full buffer does not prove the end of the file. A 100-byte file fills its 100 bytes,
        // the buffer doubles to 200, and the next read returns 0 and ends the loop.
        if (used == capacity) {
            auto* grown = static_cast<unsigned char*>(std::realloc(bytes, capacity * 2));
            if (grown == nullptr) {
                // A failed realloc leaves the old block allocated, so it must still be freed here.
                std::free(bytes);
                log("FileUtils: cannot read %s: out of memory for %zu bytes", path.c_str(), capacity * 2);
                return false;
            }
            bytes = grown;
            capacity *= 2;
        }
        const size_t got = std::fread(bytes + used, 1, capacity - used, file);
        used += got;
        // A read of 0 bytes means either the end or an error; ferror() below tells them apart.
        if (got == 0) {
            break;
        }
    }
    if (std::ferror(file)) {
        log("FileUtils: cannot read %s: %s", path.c_str(), std::strerror(errno));
        std::free(bytes);
        return false;
    }
    if (used == 0) {
        std::free(bytes);
        return true;
    }
    // The buffer goes to out and is not freed here, unlike on the other ways out after the malloc.
    out.fastSet(bytes, static_cast<ssize_t>(used));
    return true;
}

// Runs zenity and returns what it printed (without the line break); "" on a
// cancel or when it cannot run. child, when given, holds zenity's pid while
// it runs, so that an exit can close it.
std::string runZenity(const std::string& filter, FileUtils::FileDialogKind kind, std::atomic<pid_t>* child)
{
    std::vector<std::string> arguments = {"zenity", "--file-selection"};
    if (kind == FileUtils::FileDialogKind::FOLDER) {
        arguments.push_back("--directory");
        arguments.push_back("--title=Choose a folder");
    } else {
        arguments.push_back("--title=Choose a file");
    }
    if (!filter.empty()) {
        // The filter travels inside a single argument, so spaces in it do not split it.
        arguments.push_back("--file-filter=" + filter);
    }
    std::string output;
    const int code = runProgram(arguments, output, child);
    if (code == 1) {
        return std::string(); // the user cancelled
    }
    if (code != 0) {
        // A code below zero also gives an empty result, but without a message from here.
        if (code > 1) {
            log("openFileDialog: zenity failed with exit code %d", code);
        }
        return std::string();
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

} // namespace

// Creates the object on first use. The lock makes threads that arrive together get the same one.
FileUtils* FileUtils::getInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance == nullptr) {
        s_instance = new FileUtils();
    }
    return s_instance;
}

// Pointers handed out earlier are invalid afterwards, while a later getInstance() builds a fresh
// object with default paths. The delete may block until an open file chooser has closed.
void FileUtils::destroyInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete s_instance;
    s_instance = nullptr;
}

// Needs no lock, as no other thread can have the object yet. With no requested paths, the search
// list is just the resource root.
FileUtils::FileUtils() : _resourceRoot(PathText::withSlash(defaultResourceRoot()))
{
    rebuildSearchPaths();
}

// --- Resource lookup -------------------------------------------------------

std::string FileUtils::resolveSearchPath(const std::string& path) const
{
    if (path.empty()) {
        return _resourceRoot;
    }
    return PathText::withSlash(isAbsolutePath(path) ? path : _resourceRoot + path);
}

// The caller holds _mutex, except in the constructor. The order of the requests is the order of
// the search, and the resource root comes last unless a request already names it. An empty request
// resolves to the root, which lets a caller choose the root's place in the order.
void FileUtils::rebuildSearchPaths()
{
    _searchPaths.clear();
    bool hasRoot = false;
    for (const auto& requested : _requestedPaths) {
        std::string resolved = resolveSearchPath(requested);
        hasRoot = hasRoot || resolved == _resourceRoot;
        _searchPaths.push_back(std::move(resolved));
    }
    if (!hasRoot) {
        _searchPaths.push_back(_resourceRoot);
    }
    // A cached hit may now be hidden by a folder that comes earlier, or lie outside the new list.
    _fullPathCache.clear();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requestedPaths = searchPaths;
    rebuildSearchPaths();
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const std::string resolved = resolveSearchPath(path);
    for (auto it = _requestedPaths.begin(); it != _requestedPaths.end(); ++it) {
        // Compares resolved folders, so different spellings of one folder match: with the root
        // "/opt/game/resources/", "ui" and "/opt/game/resources/ui" are the same entry.
        if (resolveSearchPath(*it) == resolved) {
            if (!front) {
                return; // already searched; its place stays
            }
            _requestedPaths.erase(it); // moves to the front below
            // The erase has invalidated the iterator, so the loop must not go on.
            break;
        }
    }
    if (front) {
        _requestedPaths.insert(_requestedPaths.begin(), path);
    } else {
        // Stored as given, not resolved, so that a relative path follows a later change of the
        // resource root.
        _requestedPaths.push_back(path);
    }
    rebuildSearchPaths();
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    // Returns a copy of the resolved list, which includes the resource root even if nobody asked
    // for it.
    std::lock_guard<std::mutex> lock(_mutex);
    return _searchPaths;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _resourceRoot = PathText::withSlash(path.empty() ? std::string("./") : path);
    rebuildSearchPaths();
}

std::string FileUtils::getDefaultResourceRootPath() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _resourceRoot;
}

void FileUtils::purgeCachedEntries()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _fullPathCache.clear();
}

// Returns the path of the first match, or an empty string, without logging. It locks _mutex
// itself, so it must not be called with that mutex held.
std::string FileUtils::lookup(const std::string& filename) const
{
    if (filename.empty()) {
        return std::string();
    }
    if (isAbsolutePath(filename)) {
        // An absolute path comes back unchecked; callers that need the file to exist must test it
        // themselves.
        return filename;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) {
        // A file removed since (an update folder cleared, a temporary file
        // gone) must not still be reported: look again along the paths.
        if (isRegularFile(cached->second)) {
            return cached->second;
        }
        _fullPathCache.erase(cached);
    }
    for (const auto& folder : _searchPaths) {
        std::string candidate = folder + filename;
        if (isRegularFile(candidate)) {
            // Only hits are cached. A name that was missing is searched for again on the next
            // call, so a file created meanwhile is found.
            _fullPathCache.emplace(filename, candidate);
            return candidate;
        }
    }
    return std::string();
}

// The variant that logs a miss. isFileExist() and getFileSize() use lookup() directly, since a
// missing file is an ordinary answer for them.
std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    std::string path = lookup(filename);
    if (path.empty() && !filename.empty()) {
        log("fullPathForFilename: no file \"%s\" on the search paths", filename.c_str());
    }
    return path;
}

// --- Files and folders -----------------------------------------------------

bool FileUtils::isAbsolutePath(const std::string& path) const
{
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    // lookup() returns absolute paths without looking, so they need their own test here.
    if (isAbsolutePath(filename)) {
        return isRegularFile(filename);
    }
    return !lookup(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const
{
    if (dirPath.empty()) {
        return false;
    }
    if (isAbsolutePath(dirPath)) {
        return isFolder(dirPath);
    }
    // Works on a copy of the list, so _mutex is free during the file system calls. Folders are not
    // cached.
    std::vector<std::string> folders = getSearchPaths();
    for (const auto& folder : folders) {
        if (isFolder(folder + dirPath)) {
            return true;
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& dirPath) const
{
    if (dirPath.empty()) {
        log("createDirectory: empty path");
        return false;
    }
    const std::string path = withoutSlash(dirPath);
    if (isFolder(path)) {
        return true;
    }
    // Each missing level in turn, from the top.
    size_t position = 0;
    while (position != std::string::npos) {
        // Starting one past the last slash skips a leading "/". For "/a/b" the levels are "/a" and
        // then "/a/b"; the last search finds no slash, and substr with npos takes the whole path.
        position = path.find('/', position + 1);
        const std::string level = path.substr(0, position);
        if (level.empty() || isFolder(level)) {
            continue;
        }
        // EEXIST is accepted because another thread or process may have made the level since the
        // test above.
        if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
            log("createDirectory: cannot create %s: %s", level.c_str(), std::strerror(errno));
            return false;
        }
    }
    // EEXIST also comes when a file has the name, so the end result is checked once more.
    if (!isFolder(path)) {
        log("createDirectory: %s exists but is not a folder", path.c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath) const
{
    // The trailing slash has to go before lstat: with it, a link to a folder would be followed and
    // pass as a folder.
    const std::string path = withoutSlash(dirPath);
    if (path.empty() || path == "/") {
        log("removeDirectory: refusing to remove \"%s\"", dirPath.c_str());
        return false;
    }
    struct stat info;
    // lstat does not follow a link in the last place, so a link to a folder is refused below
    // instead of having its target emptied.
    if (::lstat(path.c_str(), &info) != 0) {
        log("removeDirectory: %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        log("removeDirectory: %s is not a folder", path.c_str());
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/data/old" gives the parent "/data" and the name "old"; "/old" gives "/", and a bare "old"
    // gives ".".
    const std::string parentPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // These names stand for the folder itself or its parent, so "data/.." would remove more than
    // the path seems to say.
    if (name == "." || name == "..") {
        log("removeDirectory: refusing to remove \"%s\"", dirPath.c_str());
        return false;
    }
    const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        log("removeDirectory: cannot open %s: %s", parentPath.c_str(), std::strerror(errno));
        return false;
    }
    // The removal gets the open parent folder and the name within it; the parent must stay open
    // until run() returns.
    const bool removed = FolderRemoval(parent, name, path).run();
    ::close(parent);
    return removed;
}

bool FileUtils::removeFile(const std::string& filePath) const
{
    // Takes the path as it is, without the search paths, as renameFile() does too.
    if (::unlink(filePath.c_str()) != 0) {
        log("removeFile: cannot remove %s: %s", filePath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) const
{
    if (::rename(oldFullPath.c_str(), newFullPath.c_str()) != 0) {
        log("renameFile: cannot rename %s to %s: %s", oldFullPath.c_str(), newFullPath.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& folder, const std::string& oldName, const std::string& newName) const
{
    const std::string base = PathText::withSlash(folder);
    return renameFile(base + oldName, base + newName);
}

long FileUtils::getFileSize(const std::string& filePath) const
{
    const std::string path = lookup(filePath);
    struct stat info;
    // -1 covers both a name that was not found and an absolute path that cannot be read, so 0
    // means a file that is there but empty.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<long>(info.st_size);
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const
{
    return filenameUtf8;
}

Data FileUtils::getDataFromFile(const std::string& filename) const
{
    Data data;
    const std::string path = fullPathForFilename(filename);
    if (!path.empty()) {
        readWholeFile(path, data);
    }
    // Empty data can mean a missing file, a failed read or an empty file; only the log tells them
    // apart.
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const
{
    const Data data = getDataFromFile(filename);
    if (data.isNull()) {
        return std::string();
    }
    // Built with an explicit size, so zero bytes inside the file are kept.
    return std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const
{
    ValueMap map;
    const std::string path = fullPathForFilename(filename);
    if (path.empty()) {
        return map;
    }
    Data data;
    if (!readWholeFile(path, data)) {
        return map;
    }
    std::string error;
    if (!PlistParser::parseDictionary(reinterpret_cast<const char*>(data.getBytes()),
                                      static_cast<size_t>(data.getSize()), map, error)) {
        log("getValueMapFromFile: cannot read the property list %s: %s", path.c_str(), error.c_str());
    }
    return map;
}

ValueMap FileUtils::getValueMapFromData(const char* data, int size) const
{
    ValueMap map;
    std::string error;
    // A negative size counts as 0; cast directly, it would become a huge length.
    if (!PlistParser::parseDictionary(data, size > 0 ? static_cast<size_t>(size) : 0, map, error)) {
        log("getValueMapFromData: cannot read the property list of %d bytes: %s", size, error.c_str());
    }
    return map;
}

// --- Writable folder -------------------------------------------------------

std::string FileUtils::getNativeWritableAbsolutePath() const
{
    std::string base = getEnvironment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification asks.
    if (base.empty() || base[0] != '/') {
        const std::string home = getEnvironment("HOME");
        if (home.empty()) {
            log("getNativeWritableAbsolutePath: neither XDG_DATA_HOME nor HOME is set; using /tmp");
            base = "/tmp";
        } else {
            base = withoutSlash(home) + "/.local/share";
        }
    }
    // With HOME=/home/user and no XDG_DATA_HOME, this is "/home/user/.local/share/glenarch/".
    const std::string path = PathText::withSlash(withoutSlash(base) + "/" + kApplicationFolder);
    createDirectory(path);
    return path;
}

// The path set by setWritablePath() comes first, then the environment variable, then the user's
// data folder. The folder is created on the way; if that fails, the failure is logged and the path
// is returned all the same.
std::string FileUtils::getWritablePath() const
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        path = _writablePath;
    }
    if (path.empty()) {
        path = PathText::withSlash(getEnvironment(kWritablePathVariable));
    }
    if (path.empty()) {
        return getNativeWritableAbsolutePath();
    }
    createDirectory(path);
    return path;
}

void FileUtils::setWritablePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _writablePath = PathText::withSlash(path);
}

// --- File chooser ----------------------------------------------------------

bool FileUtils::openFileDialog(const std::string& filter, std::string& chosenPath, FileDialogKind kind)
{
    FileDialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Copied so that the handler runs without _mutex and may itself call methods that lock it.
        handler = _fileDialogHandler;
    }
    if (handler) {
        chosenPath = handler(filter, kind);
    } else if (getEnvironment("DISPLAY").empty() && getEnvironment("WAYLAND_DISPLAY").empty()) {
        log("openFileDialog: no display (DISPLAY and WAYLAND_DISPLAY unset), no chooser shown");
        chosenPath.clear();
    } else {
        // Blocks until the chooser closes. No pid is recorded, so the destructor cannot close a
        // chooser opened this way.
        chosenPath = runZenity(filter, kind, nullptr);
    }
    return !chosenPath.empty();
}

// Returns at once. True means that whenClosed will get the choice on the chooser's thread, with an
// empty string for a cancel or a failure; false means that a dialog is already open and whenClosed
// is not called.
bool FileUtils::openFileDialogAsync(const std::string& filter, FileDialogKind kind, FileDialogDone whenClosed)
{
    bool closed = false;
    // Test and set in one step, so two calls at the same moment cannot both open a dialog.
    if (!_dialogOpen.compare_exchange_strong(closed, true)) {
        return false;
    }
    FileDialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        handler = _fileDialogHandler;
    }
    // Read before the thread starts, so the new thread does not look at these variables itself.
    const bool hasDisplay = !getEnvironment("DISPLAY").empty() || !getEnvironment("WAYLAND_DISPLAY").empty();
    std::thread([this, filter, kind, handler, hasDisplay, whenClosed]() {
        ::pthread_setname_np(::pthread_self(), "fileChooser");
        std::string chosen;
        if (handler) {
            chosen = handler(filter, kind);
        } else if (!hasDisplay) {
            log("openFileDialog: no display (DISPLAY and WAYLAND_DISPLAY unset), no chooser shown");
        } else {
            chosen = runZenity(filter, kind, &_dialogChild);
        }
        // Open until the choice is handed on: a click meanwhile opens nothing.
        if (whenClosed) {
            whenClosed(chosen);
        }
        // The last touch of this object: the destructor may go on from here.
        std::lock_guard<std::mutex> lock(_dialogMutex);
        // Cleared and signalled under the lock: otherwise the destructor could see false, finish,
        // and destroy the condition variable before notify_all() uses it.
        _dialogOpen.store(false);
        _dialogClosed.notify_all();
    }).detach();
    return true;
}

// Holds the object alive until the chooser's thread is done with it. SIGTERM reaches only a
// running zenity; when a handler shows the dialog, the wait lasts until that handler and
// whenClosed have returned.
FileUtils::~FileUtils()
{
    const pid_t child = _dialogChild.load();
    if (child > 0) {
        log("FileUtils: closing the file chooser still open at exit (pid %d)", static_cast<int>(child));
        ::kill(child, SIGTERM);
    }
    std::unique_lock<std::mutex> lock(_dialogMutex);
    // The predicate is tested before the first sleep, so this returns at once when no dialog is
    // open.
    _dialogClosed.wait(lock, [this]() { return !_dialogOpen.load(); });
}

// A dialog that is already open keeps the handler it copied; the new one counts from the next
// call. An empty handler brings zenity back.
void FileUtils::setFileDialogHandler(FileDialogHandler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _fileDialogHandler = std::move(handler);
}

} // namespace cocos2d
