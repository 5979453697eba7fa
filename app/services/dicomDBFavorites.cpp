/*
 * Writes and removes favourites rows through the shared connection, each change in its own
 * transaction. Both inserts number their row from getMaxId, which leaves its result in _scratch,
 * so callers must not overlap on one object. Failures come back as -1 or false.
 */
#include "dicomDBFavorites.h"

#include "dicomDBStatements.h"
#include "dicomDBTransaction.h"

#include "DebugLog.h"
#include "NSDBUtil.h"
#include "TimeUtil.h"

#include <cstdlib>
#include <ctime>

namespace sql = dicomDBStatements;

int dicomDBFavorites::getMaxId(const std::string& table, const std::string& column)
{
    // Names cannot be bound; these are the service's own, never user text.
    const auto plainName = [](const std::string& name) {
        // An empty name or one with a quote, space or semicolon is refused, since the names are
        // joined into the SQL text below.
        return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") ==
                                    std::string::npos;
    };
    if (!plainName(table) || !plainName(column)) {
        NSUI::debugLog("dicomDB::getMaxId: refused names \"%s\".\"%s\"", table.c_str(), column.c_str());
        return -1;
    }
    if (!_db.select("select max(" + column + ") from " + table, _scratch)) {
        return -1;
    }
    // max() without a group yields one row even for an empty table.
    return _scratch.getRowCount() == 0 ? 0 : std::atoi(_scratch.getValue(0, 0).c_str());
}

int dicomDBFavorites::insertMarker()
{
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) & 0xffffffffu);
    if (now - _lastMarkerTime < kMarkerIntervalSeconds) {
        return -1;
    }
    // Set before the insert, so an attempt that then fails also starts the interval.
    _lastMarkerTime = now;
    dicomDBTransaction transaction(_db);
    const int maxId = transaction.begun() ? getMaxId("favorite", "ID") : -1;
    if (maxId < 0 || !_db.execute(sql::kInsertMarker, {maxId + 1, NSUI::getCurrentTimeString()}) ||
        !transaction.commit()) {
        NSUI::debugLog("failed to insert record into favorite.");
        return -1;
    }
    return maxId + 1;
}

int dicomDBFavorites::insert(int type, const std::string& storedPath, double scale)
{
    dicomDBTransaction transaction(_db);
    // Read inside the transaction that inserts: a maximum of 7 gives row 8, and an empty table's 0
    // gives row 1.
    const int maxId = transaction.begun() ? getMaxId("favorite", "ID") : -1;
    if (maxId < 0 ||
        !_db.execute(sql::kInsertFavorite, {maxId + 1, type, storedPath, NSUI::getCurrentTimeString(), scale}) ||
        !transaction.commit()) {
        NSUI::debugLog("failed to insert record into favorite.");
        return -1;
    }
    return maxId + 1;
}

bool dicomDBFavorites::remove(int64_t favoriteId)
{
    dicomDBTransaction transaction(_db);
    // Evaluation stops at the first failure, so the commit is reached only after both deletes
    // succeed.
    return transaction.begun() && _db.execute(sql::kDeleteFavorite, {favoriteId}) &&
           _db.execute(sql::kDeleteFavoriteDetails, {favoriteId}) && transaction.commit();
}
