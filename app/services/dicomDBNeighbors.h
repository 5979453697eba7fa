// dicomDBNeighbors: the neighbour rows of the study database: the peers that
// discovery announced and the DICOM nodes that answered an echo, keyed by
// their appid, with the time each was last seen.
// Owner: dicomDB (a member). Threads: every operation with the owner's
// database lock held and the database open.
#pragma once

#include "neighborRecord.h"

#include "NSDBDataModel.h"

#include <list>
#include <string>

namespace NSUI {
class NSDBUtil;
}

class dicomDBNeighbors
{
public:
    explicit dicomDBNeighbors(NSUI::NSDBUtil& db) : _db(db) {}

    // Empties out, then one record per row (false when the query failed).
    bool list(std::list<neighborRecord>& out);
    // The records of the rows of kNeighbors, appended to out.
    static void toRecords(const NSUI::NSDBDataModel& rows, std::list<neighborRecord>& out);
    // Inserts the peer, or updates the row of its appid; seen now.
    bool save(int device, const std::string& name, const std::string& ip, const std::string& port,
              const std::string& appid);
    // The neighbour's last-seen time becomes today at 00:00:00.
    bool markUnseen(const std::string& appid);

private:
    NSUI::NSDBUtil& _db; // the owner's connection
    NSUI::NSDBDataModel _scratch;
};
