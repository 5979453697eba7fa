// dcmSyncedFolders: the store folders whose own entry in their parent has
// been synced since the server started, so that each costs one sync per
// run rather than one per instance stored in it.
// Owner: the receiving server. Threads: any; one lock guards the set.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

namespace dcmSDK {

class dcmSyncedFolders
{
public:
    bool contains(const std::string& folder) const;
    void add(const std::string& folder);

private:
    mutable std::mutex _mutex; // guards _folders
    std::unordered_set<std::string> _folders;
};

} // namespace dcmSDK
