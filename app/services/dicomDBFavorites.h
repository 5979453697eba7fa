// dicomDBFavorites: the favourite rows of the study database: screen
// captures and saved images, the marker row in front of the first of a run,
// and their deletion.
// Owner: dicomDB (a member). Threads: every operation with the owner's
// database lock held and the database open.
#pragma once

#include "NSDBDataModel.h"

#include <cstdint>
#include <string>

namespace NSUI {
class NSDBUtil;
}

class dicomDBFavorites
{
public:
    // A marker row goes in front of the first favourite stored after this
    // long without one: in practice, once per run.
    static constexpr uint32_t kMarkerIntervalSeconds = 30000000;

    explicit dicomDBFavorites(NSUI::NSDBUtil& db) : _db(db) {}

    // Each returns the new row ID, or -1 on failure. type is 1 (capture) or
    // 2 (saved image); storedPath is already relative to the writable path.
    int insertMarker();
    int insert(int type, const std::string& storedPath, double scale);
    bool remove(int64_t favoriteId);
    // The largest value of the column as an integer, 0 for an empty table;
    // -1 on failure. table and column are the service's own names.
    int getMaxId(const std::string& table, const std::string& column);

private:
    NSUI::NSDBUtil& _db; // the owner's connection
    NSUI::NSDBDataModel _scratch;
    uint32_t _lastMarkerTime = 0;
};
