/*
 * Keeps text settings in a map in memory and stores them as an XML file of entries. The
 * constructor loads the file, the setters change the map and bump a counter, and flush() copies
 * the map under the values lock, then writes the copy with that lock released, so readers and
 * setters do not wait for the disk. Keys and texts that XML could alter are written as base64,
 * which readEntry() undoes at the next load. A separate mutex guards the singleton pointer and the
 * path chosen for the next instance.
 */
#include "UserDefault.h"

#include "Console.h"
#include "base64.h"
#include "platform/FileUtils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cocos2d {

namespace {

constexpr const char* kFileName = "UserDefault.xml";
// load() compares the root's name with this, so changing it makes existing stores count as
// unreadable and be set aside.
constexpr const char* kRootElement = "userDefault";
constexpr const char* kEntryElement = "entry";
// Followed by the writer's process id. writeFile() builds such names and
// removeStaleTemporaryFiles() takes them apart again, so both depend on this form.
constexpr const char* kTemporaryInfix = ".tmp-";

std::mutex s_instanceMutex; // guards s_instance, s_filePath, s_exitHookInstalled
UserDefault* s_instance = nullptr;
std::string s_filePath;
// Stays true after destroyInstance(), so making the singleton again does not register a second
// exit handler.
bool s_exitHookInstalled = false;

// Text that survives an XML round trip unchanged: no control characters
// (line breaks and tabs would be normalised in attributes or in CR-LF), no
// white space at either end.
bool isPlain(const std::string& text)
{
    // Read as unsigned so that the bytes of UTF-8 text from 0x80 up count as plain; as negative
    // chars they would fall below 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    // Empty text is plain, so writeFile() does not encode it. readEntry() relies on this when it
    // takes an empty decoding result for an error.
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

// "/a/b.xml" gives "/a", "/b.xml" gives "/" rather than an empty string, and "b.xml" gives ".".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// write() may take only part of the data, so the loop moves on by what was accepted until nothing
// is left. A call interrupted by a signal is repeated; other errors end it with errno left for the
// caller's log line.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads "key" or its encoded twin "key64" of an entry, likewise the text.
bool readEntry(const tinyxml2::XMLElement* entry, std::string& key, std::string& value, std::string& error)
{
    const char* plainKey = entry->Attribute("key");
    const char* encodedKey = entry->Attribute("key64");
    // The plain key wins when an entry carries both.
    if (plainKey != nullptr) {
        key = plainKey;
    } else if (encodedKey != nullptr) {
        key = safeBase64DecodeString(encodedKey);
        // An empty result from text that was not empty is taken as a failed decoding.
        if (key.empty() && encodedKey[0] != '\0') {
            error = "undecodable key64 at line " + std::to_string(entry->GetLineNum());
            return false;
        }
    } else {
        error = "entry without a key at line " + std::to_string(entry->GetLineNum());
        return false;
    }
    const char* text = entry->GetText();
    // GetText() returns null for an element without text, which is how an empty value may appear.
    value = text != nullptr ? text : "";
    if (entry->BoolAttribute("base64", false)) {
        const std::string decoded = safeBase64DecodeString(value);
        if (decoded.empty() && !value.empty()) {
            error = "undecodable value of an entry at line " + std::to_string(entry->GetLineNum());
            return false;
        }
        value = decoded;
    }
    return true;
}

} // namespace

// Makes the instance on first use. The lock is held through the load, so two threads arriving
// together get the same instance and the file is read once.
UserDefault* UserDefault::getInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance == nullptr) {
        std::string path = s_filePath;
        if (path.empty()) {
            path = FileUtils::getInstance()->getWritablePath() + kFileName;
        }
        s_instance = new UserDefault(path);
        if (!s_exitHookInstalled) {
            s_exitHookInstalled = true;
            std::atexit([] { UserDefault::destroyInstance(); });
        }
    }
    return s_instance;
}

void UserDefault::destroyInstance()
{
    UserDefault* instance = nullptr;
    {
        // Only the pointer is taken under the lock; the flush and its disk work happen after the
        // lock is released. A second call finds null and does nothing.
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        instance = s_instance;
        s_instance = nullptr;
    }
    if (instance != nullptr) {
        instance->flush();
        delete instance;
    }
}

void UserDefault::setXMLFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    s_filePath = path;
}

// Answers with the live instance's path first, then the path set for the next one, then the
// default. A path set while an instance lives therefore does not show here until that instance is
// destroyed.
std::string UserDefault::getXMLFilePath()
{
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        if (s_instance != nullptr) {
            return s_instance->_filePath;
        }
        if (!s_filePath.empty()) {
            return s_filePath;
        }
    }
    return FileUtils::getInstance()->getWritablePath() + kFileName;
}

UserDefault::UserDefault(const std::string& filePath) : _filePath(filePath)
{
    load();
}

UserDefault::~UserDefault() = default;

std::string UserDefault::getStringForKey(const char* key) const
{
    return getStringForKey(key, std::string());
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) const
{
    if (key == nullptr) {
        return defaultValue;
    }
    std::lock_guard<std::mutex> lock(_valuesMutex);
    // The result is copied before the lock is released, so a later change by another thread does
    // not touch what the caller holds.
    auto it = _values.find(key);
    return it != _values.end() ? it->second : defaultValue;
}

void UserDefault::setStringForKey(const char* key, const std::string& value)
{
    if (key == nullptr) {
        log("UserDefault::setStringForKey: null key ignored");
        return;
    }
    std::lock_guard<std::mutex> lock(_valuesMutex);
    auto it = _values.find(key);
    // Setting the value a key already has does not count as a change, so it causes no write at the
    // next flush.
    if (it != _values.end() && it->second == value) {
        return;
    }
    _values[key] = value;
    ++_changeCount;
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (key == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(_valuesMutex);
    if (_values.erase(key) > 0) {
        ++_changeCount;
    }
}

// Holds the file lock from start to end, because two flushes of this process would use the same
// temporary file name. The values lock is taken twice, briefly, around the write.
bool UserDefault::flush()
{
    std::lock_guard<std::mutex> fileLock(_fileMutex);
    std::unordered_map<std::string, std::string> snapshot;
    uint64_t snapshotCount = 0;
    {
        std::lock_guard<std::mutex> lock(_valuesMutex);
        if (_changeCount == _writtenCount) {
            return true;
        }
        snapshot = _values;
        snapshotCount = _changeCount;
    }
    if (!writeFile(snapshot)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(_valuesMutex);
    // Records the count that went with the snapshot, not the current one. If the snapshot was
    // taken at 5 and a setter made it 6 during the write, 5 is stored here, so the next flush
    // still sees a change and writes it. After a failed write the count stays as it was and the
    // next flush tries again.
    _writtenCount = snapshotCount;
    return true;
}

// Runs from the constructor. The change counter is not touched, so a store that was only loaded is
// not written back by flush().
void UserDefault::load()
{
    removeStaleTemporaryFiles();
    struct stat info;
    if (::stat(_filePath.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            log("UserDefault: cannot read %s: %s", _filePath.c_str(), std::strerror(errno));
        }
        return; // a first run: no store yet
    }

    tinyxml2::XMLDocument document;
    std::string error;
    // Filled apart from _values, so an error in a later entry discards the whole file's content
    // instead of leaving half of it loaded.
    std::unordered_map<std::string, std::string> values;
    if (document.LoadFile(_filePath.c_str()) != tinyxml2::XML_SUCCESS) {
        const char* text = document.ErrorStr();
        error = text != nullptr ? text : "XML error";
    } else {
        const tinyxml2::XMLElement* root = document.RootElement();
        if (root == nullptr || std::strcmp(root->Name(), kRootElement) != 0) {
            error = std::string("the root element is not <") + kRootElement + ">";
        } else {
            for (const tinyxml2::XMLElement* entry = root->FirstChildElement(kEntryElement); entry != nullptr;
                 entry = entry->NextSiblingElement(kEntryElement)) {
                std::string key;
                std::string value;
                if (!readEntry(entry, key, value, error)) {
                    break;
                }
                // When a key occurs twice in the file, the later entry wins.
                values[std::move(key)] = std::move(value);
            }
        }
    }

    if (!error.empty()) {
        // Keep the unreadable store aside instead of overwriting it at the
        // next flush: whatever it holds can still be recovered by hand.
        const std::string aside = _filePath + ".bad";
        if (::rename(_filePath.c_str(), aside.c_str()) == 0) {
            log("UserDefault: cannot read %s: %s; kept as %s, starting empty", _filePath.c_str(), error.c_str(),
                aside.c_str());
        } else {
            log("UserDefault: cannot read %s: %s; could not keep it aside (%s), starting empty",
                _filePath.c_str(), error.c_str(), std::strerror(errno));
        }
        return;
    }
    std::lock_guard<std::mutex> lock(_valuesMutex);
    _values = std::move(values);
}

bool UserDefault::writeFile(const std::unordered_map<std::string, std::string>& values)
{
    const std::string folder = folderOf(_filePath);
    if (!FileUtils::getInstance()->createDirectory(folder)) {
        log("UserDefault::flush: cannot write %s: its folder cannot be created", _filePath.c_str());
        return false;
    }

    // Pointers into the caller's map, which must not change until the printing is done. Sorting by
    // key makes the file's order independent of the hash map's.
    std::vector<const std::pair<const std::string, std::string>*> sorted;
    sorted.reserve(values.size());
    for (const auto& entry : values) {
        sorted.push_back(&entry);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

    tinyxml2::XMLPrinter printer;
    printer.PushHeader(false, true);
    printer.OpenElement(kRootElement);
    printer.PushAttribute("version", 1);
    for (const auto* entry : sorted) {
        printer.OpenElement(kEntryElement);
        if (isPlain(entry->first)) {
            printer.PushAttribute("key", entry->first.c_str());
        } else {
            printer.PushAttribute("key64", safeBase64EncodeString(entry->first).c_str());
        }
        if (isPlain(entry->second)) {
            printer.PushText(entry->second.c_str());
        } else {
            // The attribute has to come before the text, since the printer closes the opening tag
            // once text is pushed.
            printer.PushAttribute("base64", true);
            printer.PushText(safeBase64EncodeString(entry->second).c_str());
        }
        // Compact mode adds no line break before the closing tag, so the element holds just the
        // text pushed.
        printer.CloseElement(true);
    }
    printer.CloseElement();

    // Placed beside the store because rename() replaces a file in one step only within a file
    // system. The process id keeps two processes from writing the same temporary file.
    const std::string temporary = _filePath + kTemporaryInfix + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log("UserDefault::flush: cannot create %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    // CStrSize() counts the terminating zero, which does not belong in the file.
    const size_t size = static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    bool ok = writeAll(fd, printer.CStr(), size);
    const char* failedStep = "write";
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // store's name on a file whose content was not yet written.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        failedStep = "sync";
    }
    const int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failedStep = "close";
    }
    if (!ok) {
        log("UserDefault::flush: cannot %s %s: %s", failedStep, temporary.c_str(), std::strerror(savedErrno));
        ::unlink(temporary.c_str());
        return false;
    }
    // Until this succeeds the old store is untouched, so the failures above lose nothing on disk.
    if (::rename(temporary.c_str(), _filePath.c_str()) != 0) {
        log("UserDefault::flush: cannot rename %s to %s: %s", temporary.c_str(), _filePath.c_str(),
            std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// For a store named "UserDefault.xml" the prefix is "UserDefault.xml.tmp-", and a file ending in
// 123 after it belongs to process 123. Files of running processes, this one included, are left
// alone.
void UserDefault::removeStaleTemporaryFiles() const
{
    // A process killed during a flush leaves its temporary file behind; it
    // is named after that process, so one whose process is gone is stale.
    const std::string folder = folderOf(_filePath);
    const std::string prefix = fileNameOf(_filePath) + kTemporaryInfix;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string pidText = name.substr(prefix.size());
        char* end = nullptr;
        const long pid = std::strtol(pidText.c_str(), &end, 10);
        // Skips names whose rest is not wholly a positive number, such as "12a". Zero and negative
        // ids must not reach kill(), where they address process groups instead of one process.
        if (pidText.empty() || *end != '\0' || pid <= 0) {
            continue;
        }
        // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH means it
        // is gone; EPERM means it runs under another user, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            const std::string path = folder + "/" + name;
            if (::unlink(path.c_str()) != 0) {
                log("UserDefault: cannot remove the stale %s: %s", path.c_str(), std::strerror(errno));
            }
        }
    }
    ::closedir(dir);
}

} // namespace cocos2d
