/*
 * Turns a sample of a series' images into PNG files without holding up the main loop. start()
 * gathers what must be read on the main loop into a Work value; run() then queries the image list,
 * converts the picked files and posts the folder. The busy flag in Work is the one link back to
 * the screen, so each way out has to clear it.
 */
#include "seriesThumbnailJob.h"

#include "dicomDB.h"
#include "dicomLanguage.h"

#include "DebugLog.h"
#include "NSDBDataModel.h"
#include "NSNotificationCenter.h"
#include "NSRunableThread.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "dcmReader.h"

#include "platform/Application.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int kThumbnails = dicomDB::kThumbnailCount;

std::function<void()>& startHook()
{
    static std::function<void()> hook;
    return hook;
}

// -1 when the file cannot be read.
long long fileBytes(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

} // namespace

void seriesThumbnailJob::setStartHook(const std::function<void()>& hook)
{
    startHook() = hook;
}

std::string seriesThumbnailJob::seriesBase(const std::string& root, const std::string& folder)
{
    return root + folder + "/";
}

std::vector<int> seriesThumbnailJob::pickIndexes(int count)
{
    std::vector<int> indexes;
    if (count < 1) {
        return indexes;
    }
    const float step = static_cast<float>(count / 6.0);
    int previous = -1;
    for (int k = 0; k < kThumbnails; ++k) {
        // The 0.1 keeps a product that lands just under a whole number from being cut to the one
        // before. With 3 images the step is 0.5, and the sums 0.1, 0.6, 1.1, 1.6, 2.1, 2.6 give 0
        // 0 1 1 2 2, from which the repeats are dropped.
        const int i = static_cast<int>(static_cast<float>(k) * step + 0.1f);
        if (i == previous) {
            continue;
        }
        previous = i;
        indexes.push_back(i);
    }
    return indexes;
}

void seriesThumbnailJob::start(dicomDB* db, const std::string& json, const Busy& busy)
{
    if (db == nullptr) {
        busy->store(false, std::memory_order_release);
        return;
    }
    // Work is copied into the thread's function, shared pointer included, so the flag stays alive
    // after the screen has gone.
    Work work{db, json, db->getRootFolder(), dcmSDK::LanguageType::ENGLISH, busy};
    if (cocos2d::Application* application = cocos2d::Application::getInstance()) {
        work.language = toDicomLanguage(application->getCurrentLanguage());
    }
    // Owned by the database: its stop() waits for the job, so the pointer
    // stays good for the job's whole life.
    NSUI::NSRunableThread::create([work](void*) { run(work); }, nullptr, db, nullptr);
}

void seriesThumbnailJob::run(const Work& work)
{
    if (startHook()) {
        startHook()();
    }
    const std::string id = NSUI::UIJson::getString(work.json, "id");
    const std::string folder = NSUI::UIJson::getString(work.json, "folder");
    NSUI::NSDBDataModel images;
    work.db->getSeriesImages(images, id);
    const int count = images.getRowCount();
    if (count < 1) {
        work.busy->store(false, std::memory_order_release);
        return;
    }
    dcmSDK::dcmReader reader;
    reader.setLanguage(work.language);
    const std::string base = seriesBase(work.root, folder);
    int made = 0;
    for (int i : pickIndexes(count)) {
        const std::string file = base + images.getValue(i, 1);
        const long long bytes = fileBytes(file);
        // The size is doubled before the comparison, so files above roughly 607 million bytes are
        // passed over, as are those stat() cannot read.
        if (bytes < 0 || static_cast<float>(bytes) * 2.0f > kMaxDoubledFileBytes) {
            continue;
        }
        if (!reader.setFile(file.c_str())) {
            NSUI::debugLog("series thumbnail: the DICOM library cannot open %s", file.c_str());
            continue;
        }
        // Written aside and renamed, so that a screen that finds "thrumb0"
        // never reads half a file.
        const std::string thumbnail = base + kFilePrefix + std::to_string(made);
        const std::string partial = thumbnail + kPartialSuffix;
        if (!reader.convertToPngFile(partial.c_str(), true) || std::rename(partial.c_str(), thumbnail.c_str()) != 0) {
            NSUI::debugLog("series thumbnail: writing %s failed: %s", thumbnail.c_str(), std::strerror(errno));
            std::remove(partial.c_str());
            continue;
        }
        // Counted on success alone: if indexes 0, 2 and 4 are picked and 2 fails, image 4 becomes
        // "thrumb1".
        ++made;
    }
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->postStringNotification(nullptr, NSUI::NOTIFY_STUDY_ROW_CHANGED, base, nullptr, NSUI::kFrameQueue);
    }
    // Cleared last, so that a caller who checks the flag starts no second job while this one still
    // writes.
    work.busy->store(false, std::memory_order_release);
}
