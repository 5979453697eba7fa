// dcmSyncedFolders: the syncs of the store's folders. A folder's own entry
// in its parent is synced once per run (the folders known to be on disk are
// kept), and the syncs that make new files' names durable are shared: the
// associations storing into one folder at once wait for one sync that
// began after their renames, rather than each making its own.
// Owner: the receiving server. Threads: any; one lock guards the state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

namespace dcmSDK {

class dcmSyncedFolders
{
public:
    bool contains(const std::string& folder) const;
    void add(const std::string& folder);
    // Returns once every entry made in folder before the call is on disk;
    // false with the reason when the sync failed.
    bool syncEntries(const std::string& folder, std::string& error);

private:
    // One folder's syncs: rounds begun and ended, and the last one's outcome.
    struct Rounds
    {
        uint64_t begun = 0;
        uint64_t ended = 0;
        bool running = false;
        std::string failure;
    };

    mutable std::mutex _mutex; // guards _folders and _rounds
    std::condition_variable _roundEnded;
    std::unordered_set<std::string> _folders;
    std::map<std::string, Rounds> _rounds;
};

} // namespace dcmSDK
