/*
 * Saves part or all of the rendered window to a uniquely named file. A call picks a free path,
 * reserves it in a shared set and passes it to the engine's capture; the completion callback
 * releases the reservation, then posts the path or logs the failure. The set has no lock.
 */
#include "ScreenCaptureFile.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "TimeUtil.h"

#include "base/Console.h"
#include "platform/FileUtils.h"
#include "renderer/ScreenCapture.h"

#include <set>
#include <string>
#include <sys/stat.h>

namespace NSUI {

namespace {

// Names handed to captures whose files are not written yet; main thread only.
std::set<std::string>& pendingNames()
{
    static std::set<std::string> names;
    return names;
}

bool existsOnDisk(const std::string& path)
{
    // lstat examines a link itself, so even a dangling link counts as a taken name.
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string uniqueCapturePath(const std::string& folder)
{
    const std::string stem = folder + getTimestampString();
    std::string path = stem + ".jpg";
    // With 5.jpg on disk and 5_1.jpg pending, the loop stops at 5_2.jpg.
    for (int n = 1; existsOnDisk(path) || pendingNames().count(path) > 0; ++n) {
        path = stem + "_" + std::to_string(n) + ".jpg";
    }
    return path;
}

} // namespace

void captureScreenToFile(int x, int y, int width, int height)
{
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string folder = files->getWritablePath() + "lh/tmp/capture/";
    if (!files->createDirectory(folder)) {
        cocos2d::log("captureScreenToFile: cannot create the capture folder %s", folder.c_str());
        return;
    }
    const std::string path = uniqueCapturePath(folder);
    // Reserved before the request, because until the file is written a second call with the same
    // timestamp would find the name free on disk.
    pendingNames().insert(path);
    const bool whole = x == 0 && y == 0 && width == 0 && height == 0;
    const cocos2d::Rect rect = whole ? cocos2d::Rect::ZERO
                                     : cocos2d::Rect(static_cast<float>(x), static_cast<float>(y),
                                                     static_cast<float>(width), static_cast<float>(height));
    cocos2d::utils::captureScreen(
        [](bool succeed, const std::string& written) {
            // Released on failure too; after a success the file on disk keeps the name taken.
            pendingNames().erase(written);
            if (!succeed) {
                cocos2d::log("captureScreenToFile: %s was not written", written.c_str());
                return;
            }
            NSNotificationCenter::getInstance()->postStringNotification(nullptr, NOTIFY_CAPTURE_SAVED, written,
                                                                        nullptr, NSUI::kFrameQueue);
        },
        path, rect);
}

} // namespace NSUI
