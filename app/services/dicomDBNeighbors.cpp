/*
 * Finds a peer's row by appid, then writes by that row's ID; save and markUnseen do both steps
 * inside one transaction, so lookup and write commit together. The time a peer was last seen lives
 * in the wifi column: both methods write it there, and trimming sorts by it. Query results land in
 * the shared _scratch, so each call overwrites what the one before it read.
 */
#include "dicomDBNeighbors.h"

#include "dicomDBStatements.h"
#include "dicomDBTransaction.h"

#include "NSDBUtil.h"
#include "TimeUtil.h"

#include <cstdlib>

namespace sql = dicomDBStatements;

bool dicomDBNeighbors::list(std::list<neighborRecord>& out)
{
    out.clear();
    if (!_db.select(sql::kNeighbors, _scratch)) {
        return false;
    }
    toRecords(_scratch, out);
    return true;
}

void dicomDBNeighbors::toRecords(const NSUI::NSDBDataModel& rows, std::list<neighborRecord>& out)
{
    // The column numbers follow the select list of kNeighbors, where ID is 5 and port is 8;
    // reordering that statement means changing them here.
    for (int row = 0; row < rows.getRowCount(); ++row) {
        neighborRecord record;
        record.device = std::atoi(rows.getValue(row, 0).c_str());
        record.name = rows.getValue(row, 1);
        record.lastTime = rows.getValue(row, 2);
        record.saveType = std::atoi(rows.getValue(row, 3).c_str());
        record.ip = rows.getValue(row, 4);
        record.ID = std::atoi(rows.getValue(row, 5).c_str());
        record.wifi = rows.getValue(row, 6);
        record.appid = rows.getValue(row, 7);
        record.port = rows.getValue(row, 8);
        out.push_back(record);
    }
}

bool dicomDBNeighbors::save(int device, const std::string& name, const std::string& ip, const std::string& port,
                            const std::string& appid)
{
    dicomDBTransaction transaction(_db);
    if (!transaction.begun() || !_db.select(sql::kFindNeighbor, {appid}, _scratch)) {
        return false;
    }
    const std::string now = NSUI::getCurrentTimeString();
    bool written = false;
    if (_scratch.getRowCount() == 0) {
        // Only an insert grows the table, so only it trims: a 257th row pushes out the one with
        // the smallest wifi text.
        written = _db.execute(sql::kInsertNeighbor, {device, name, ip, port, appid, now}) &&
                  _db.execute(sql::kTrimNeighbors, {});
    } else {
        const int64_t id = std::strtoll(_scratch.getValue(0, 0).c_str(), nullptr, 10);
        written = _db.execute(sql::kUpdateNeighbor, {device, name, now, port, ip, id});
    }
    return written && transaction.commit();
}

bool dicomDBNeighbors::markUnseen(const std::string& appid)
{
    dicomDBTransaction transaction(_db);
    if (!transaction.begun() || !_db.select(sql::kFindNeighbor, {appid}, _scratch) || _scratch.getRowCount() == 0) {
        return false;
    }
    const int64_t id = std::strtoll(_scratch.getValue(0, 0).c_str(), nullptr, 10);
    std::string today = NSUI::getCurrentTimeString();
    // Swaps the last eight characters, so a text ending in 14:23:07 ends in 00:00:00; it must be
    // at least that long.
    today.replace(today.size() - 8, 8, "00:00:00");
    return _db.execute(sql::kMarkNeighborSeen, {today, id}) && transaction.commit();
}
