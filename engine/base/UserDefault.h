// UserDefault: the engine's key-value settings store, text values by key,
// kept in memory and written to "UserDefault.xml" under the writable path by
// flush(). A flush writes a temporary file beside the store, syncs it and
// renames it over the store, so a crash leaves either the old store or the new
// one, never half of one. The store is flushed at exit.
//
// Owner: the singleton, made on first getInstance(); destroyInstance()
// flushes and releases it (also at exit). Threads: any thread may read, set
// and flush (the LAN discovery's receive thread writes a setting).
// Lock order: _fileMutex, then _valuesMutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cocos2d {

class UserDefault
{
public:
    static UserDefault* getInstance();
    // Flushes and releases the store; the next getInstance() reads the file
    // again.
    static void destroyInstance();

    // The file the next instance uses: "" (the default) means
    // "UserDefault.xml" under the writable path. Tests point it elsewhere and
    // read it back through a new instance, as after a restart.
    static void setXMLFilePath(const std::string& path);
    static std::string getXMLFilePath();

    std::string getStringForKey(const char* key) const;
    // The stored text, or defaultValue when the key was never set. A key set
    // to "" reads back as "".
    std::string getStringForKey(const char* key, const std::string& defaultValue) const;
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);

    // Writes the store when it changed since the last write. False (and a log
    // line) when it could not be written; the values stay in memory.
    bool flush();

    const std::string& getFilePath() const { return _filePath; }

private:
    explicit UserDefault(const std::string& filePath);
    ~UserDefault();

    void load();
    bool writeFile(const std::unordered_map<std::string, std::string>& values);
    void removeStaleTemporaryFiles() const;

    const std::string _filePath;

    std::mutex _fileMutex; // serialises writes of the store file

    mutable std::mutex _valuesMutex; // guards _values, _changeCount, _writtenCount
    std::unordered_map<std::string, std::string> _values;
    uint64_t _changeCount = 0;  // bumped by every change
    uint64_t _writtenCount = 0; // _changeCount as of the last successful write
};

} // namespace cocos2d
