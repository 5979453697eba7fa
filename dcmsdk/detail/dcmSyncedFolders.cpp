#include "dcmSyncedFolders.h"

namespace dcmSDK {

bool dcmSyncedFolders::contains(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _folders.count(folder) != 0;
}

void dcmSyncedFolders::add(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _folders.insert(folder);
}

} // namespace dcmSDK
