/*
 * Deletes one series on a thread owned by the database. start() gives run() its own copy of the
 * JSON; run() drops the series' cache files, then has the database delete the series, then tells
 * listeners. The test hook is the one piece of state that calls share.
 */
#include "seriesDeleteJob.h"

#include "dicomDB.h"

#include "DebugLog.h"
#include "NSNotificationCenter.h"
#include "NSRunableThread.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "isDcmScan.h"

namespace {

std::function<void()>& startHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void seriesDeleteJob::setStartHook(const std::function<void()>& hook)
{
    startHook() = hook;
}

bool seriesDeleteJob::start(dicomDB* db, const std::string& json)
{
    if (db == nullptr) {
        return false;
    }
    // Owned by the database: its stop() waits for the deletion.
    NSUI::NSRunableThread::create([db, json](void*) { run(db, json); }, nullptr, db, nullptr);
    return true;
}

void seriesDeleteJob::run(dicomDB* db, const std::string& json)
{
    if (startHook()) {
        startHook()();
    }
    const std::string seriesID = NSUI::UIJson::getString(json, "seriesID");
    const std::string patientID = NSUI::UIJson::getString(json, "patientID");
    const std::string folder = NSUI::UIJson::getString(json, "folder");
    isImageSDK::isDcmScan::removeBuffer(folder);
    if (!db->deleteSeries(seriesID)) {
        NSUI::debugLog("deleting series %s failed", seriesID.c_str());
    }
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        // Posted after a failed deletion too: a listener learns that the attempt has ended, not
        // that the rows are gone.
        center->postStringNotification(nullptr, NSUI::NOTIFY_SERIES_REMOVED, patientID, nullptr, NSUI::kFrameQueue);
    }
}
