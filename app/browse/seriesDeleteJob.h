// seriesDeleteJob: deletes one series of the store off the main loop: its
// cache files, its database rows (and a study and patient it leaves empty)
// and its folder, then posts 2018 NOTIFY_SERIES_REMOVED with the patient's
// row ID on the frame queue.
//
// It runs as a one-off thread owned by the study database, whose stop()
// waits for it before the connection closes; it knows nothing of the screen
// that started it.
//
// Threads: start on the main loop; the work on its own thread.
#pragma once

#include <functional>
#include <string>

class dicomDB;

class seriesDeleteJob
{
public:
    // Runs first on the job's thread; tests hold a deletion there. Set it
    // while no job runs.
    static void setStartHook(const std::function<void()>& hook);

    // json: {"seriesID", "patientID", "folder": the series folder's full
    // path}. False (nothing started) without a database.
    static bool start(dicomDB* db, const std::string& json);

private:
    static void run(dicomDB* db, const std::string& json);
};
