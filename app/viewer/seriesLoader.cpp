/*
 * Loads a series on a worker thread and delivers the outcome on the main loop. The worker reuses a
 * valid header or scans the folder to build one, fills a reader from it, and queues one hand-back
 * keyed by the screen, unless the job was cancelled before work began. Success and failure post
 * the same notification, and the shared cancelled flag is checked again just before that.
 */
#include "seriesLoader.h"

#include "isBinReader.h"
#include "isDcmScan.h"
#include "isSharedObjects.h"

#include "DebugLog.h"
#include "NSMainLoop.h"
#include "NSNotificationCenter.h"
#include "NSRunableThread.h"
#include "NotificationIds.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::mutex hookLock; // guards startHook
std::function<void()> startHook;
std::atomic<int> running{0};

void setText(const char* text)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_ACTIVITY_TEXT, text,
                                                                      nullptr, NSUI::kFrameQueue);
}

// The failure goes back like the success, so a screen that is gone hears
// nothing (its address may already belong to another screen).
void handBackFailure(void* screen, const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    NSUI::NSMainLoop::handBack(screen, [screen, cancelled] {
        // Tested inside the hand-back, on the loop where the flag is raised, so it can't change
        // between this test and the post.
        if (cancelled->load()) {
            return;
        }
        NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_SERIES_LOADED, -1, screen,
                                                                       NSUI::kFrameQueue);
    });
}

std::string validHeader(const std::string& folder)
{
    // An empty result means no usable header, so callers test one string instead of a path and a
    // flag.
    std::string header = isImageSDK::isDcmScan::getBufferPath(folder);
    return isImageSDK::isDcmScan::isValidBuffer(header) ? header : std::string();
}

} // namespace

void seriesLoader::setStartHook(const std::function<void()>& hook)
{
    std::lock_guard<std::mutex> guard(hookLock);
    startHook = hook;
}

int seriesLoader::getRunningCount()
{
    return running.load();
}

void seriesLoader::start(const Job& job)
{
    // Counted before the thread exists, so a worker that ends at once can't take the count below
    // zero.
    ++running;
    NSUI::NSRunableThread::create(
        [job](void*) {
            run(job);
            --running;
        },
        nullptr);
}

void seriesLoader::run(const Job& job)
{
    std::function<void()> hook;
    {
        // The hook is copied under the lock but called outside it, so a hook that blocks doesn't
        // hold up setStartHook.
        std::lock_guard<std::mutex> guard(hookLock);
        hook = startHook;
    }
    if (hook) {
        hook();
    }
    // Read after the hook, so a cancel made while the hook holds the worker still skips the load.
    // The pointer must not be null; a default Job supplies one.
    if (job.cancelled->load()) {
        return;
    }
    std::string header = validHeader(job.folder);
    setText(kScanText);
    if (header.empty()) {
        isImageSDK::isDcmScan scan;
        if (!scan.createBuffer(job.folder)) {
            NSUI::debugLog("failed to scan dicom:%s", job.folder.c_str());
            handBackFailure(job.screen, job.cancelled);
            return;
        }
        // A scan that reports success is not enough: the header is checked again before anything
        // reads it.
        header = validHeader(job.folder);
        if (header.empty()) {
            handBackFailure(job.screen, job.cancelled);
            return;
        }
    }
    setText(kLoadText);
    isImageSDK::isBinReader* reader = isImageSDK::isBinReader::create();
    if (reader == nullptr) {
        handBackFailure(job.screen, job.cancelled);
        return;
    }
    if (!reader->setFile(job.folder, header)) {
        NSUI::debugLog("failed to read dicom in foloder:%s", job.folder.c_str());
        // Nothing else owns the reader yet, so this path releases it by hand; further down, held
        // does that.
        reader->release();
        handBackFailure(job.screen, job.cancelled);
        return;
    }
    reader->setName(job.seriesPath);
    reader->update();

    // The reference travels with the hand-back: released after registering,
    // or when the screen drops the hand-back unrun.
    std::shared_ptr<isImageSDK::isBinReader> held(reader, [](isImageSDK::isBinReader* r) { r->release(); });
    void* screen = job.screen;
    const std::shared_ptr<std::atomic<bool>> cancelled = job.cancelled;
    NSUI::NSMainLoop::handBack(screen, [held, screen, cancelled] {
        if (cancelled->load()) {
            return;
        }
        // Registered before the post, so whoever looks the series up on hearing the notification
        // finds it there.
        isImageSDK::isSharedObjects::getInstance()->addObject(held.get());
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::NOTIFY_SERIES_LOADED, nullptr,
                                                                    screen, NSUI::kFrameQueue);
    });
}
