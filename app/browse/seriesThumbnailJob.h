// seriesThumbnailJob: makes the thumbnails of one series: up to six of its
// images, spread evenly over it, written as PNG files "thrumb0" to "thrumb5"
// (no gaps, in the order made) in the series folder, then 2021
// NOTIFY_STUDY_ROW_CHANGED with that folder (ending with "/") on the frame
// queue. A series without images posts nothing.
//
// The screen that starts a job may be gone before it ends, so the job knows
// nothing of it: the two share only the busy flag, which the job clears when
// it ends. The job runs as a one-off thread owned by the study database,
// whose stop() waits for it before the connection closes, so the database
// and the notification centre outlive it.
//
// Threads: start on the main loop (it reads the language and the store
// root there); the work on its own thread.
//
// Notification ids written by number above and below: 2021 `NOTIFY_STUDY_ROW_CHANGED`.
#pragma once

#include "dcmLanguage.h"
#include "dcmThumbnailName.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class dicomDB;

class seriesThumbnailJob
{
public:
    static constexpr const char* kFilePrefix = dcmSDK::dcmThumbnailName::kPrefix;
    static constexpr const char* kPartialSuffix = ".part";
    // Files whose size in bytes, twice over, passes this are left out: the
    // decoder would need more memory than a thumbnail is worth.
    static constexpr float kMaxDoubledFileBytes = 1214752256.0f;

    using Busy = std::shared_ptr<std::atomic<bool>>;

    // Runs first on the job's thread, before the job reads anything; tests
    // hold a job there. Set it while no job runs.
    static void setStartHook(const std::function<void()>& hook);

    // json: {"id": series row ID, "folder": series folder below the store
    // root}. Without a database the flag is cleared and nothing runs.
    static void start(dicomDB* db, const std::string& json, const Busy& busy);

    // The image indexes a series of count images gives its thumbnails, in
    // order, repeats dropped: 12 gives 0 2 4 6 8 10, 3 gives 0 1 2.
    static std::vector<int> pickIndexes(int count);

    // "<store root><folder>/": where a series keeps its thumbnails.
    static std::string seriesBase(const std::string& root, const std::string& folder);

private:
    struct Work
    {
        dicomDB* db;
        std::string json;
        std::string root;
        dcmSDK::LanguageType language;
        Busy busy;
    };
    static void run(const Work& work);
};
