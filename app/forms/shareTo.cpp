#include "shareTo.h"

#include "AppConfig.h"
#include "shareHandOff.h"

#include "FileUtil.h"
#include "NSActivity.h"
#include "NSNotificationCenter.h"
#include "NSRunableThread.h"
#include "NotificationIds.h"
#include "TimeUtil.h"
#include "UIControlBase.h"
#include "ZipArchive.h"

#include "dcmThumbnailName.h"

#include "base/base64.h"
#include "platform/FileUtils.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const cocos2d::Color3B kCancelColor(21, 170, 254);

// What the zip thread works on: its own copies, so it never reads the node.
struct ZipJob
{
    std::string zipPath;
    std::string folder;
    void* scope = nullptr; // the node, as the notification scope only; never dereferenced
};

bool holdsFiles(const std::string& source)
{
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    if (!files->isDirectoryExist(source)) {
        return files->isFileExist(source);
    }
    std::vector<std::string> found;
    NSUI::getFilesInDirectory(source, found, true, true);
    return !found.empty();
}

shareTo::ZipResult zipFolder(const ZipJob& job)
{
    // An archive without members would be mailed as if it held the study.
    bool ok = holdsFiles(job.folder) && NSUI::zipFiles(job.zipPath, job.folder, "", dcmSDK::dcmThumbnailName::matches);
    std::error_code error;
    ok = ok && std::filesystem::file_size(job.zipPath, error) >= 1 && !error;
    if (!ok) {
        // A cancelled or failed zip leaves part of an archive: nothing half-written stays.
        std::filesystem::remove(job.zipPath, error);
    }
    return ok ? shareTo::ZipResult::OK : shareTo::ZipResult::FAILED;
}

void runZip(void* arg)
{
    std::unique_ptr<ZipJob> job(static_cast<ZipJob*>(arg));
    const shareTo::ZipResult result = zipFolder(*job);
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_SHARE_ZIP_DONE,
                                                                   static_cast<int>(result), job->scope, NSUI::kBatchQueue);
}

std::string text(const std::string& key)
{
    AppConfig* config = AppConfig::getInstanceIfExists();
    return config != nullptr ? config->getString(key) : std::string();
}

} // namespace

shareTo* shareTo::create()
{
    auto* node = new shareTo();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

shareTo::~shareTo()
{
    stopZip();
    stopListening();
}

bool shareTo::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    _folder.clear();
    _title.clear();
    _zipPath.clear();
    NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstance();
    const auto callback = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    center->addObserver(this, this, callback, NSUI::NOTIFY_SHARE_ZIP_DONE);
    center->addObserver(this, nullptr, callback, NSUI::NOTIFY_SHARE_STATE);
    return true;
}

void shareTo::share(const std::string& folder, const std::string& title)
{
    // One archive per node: a second call while zipping would write it twice at once.
    if (isZipping()) {
        return;
    }
    _folder = folder;
    if (_folder.empty()) {
        return;
    }
    _title = title;
    if (_zipPath.empty()) {
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        const std::string zipFolder = files->getWritablePath() + kZipFolder;
        // Only the latest share's archive is kept.
        files->removeDirectory(zipFolder);
        files->createDirectory(zipFolder);
        _zipPath = zipFolder + NSUI::getTimestampString() + ".zip";
    }
    if (NSUI::NSActivity* activity = NSUI::NSActivity::getInstance(this)) {
        activity->enableBKColor(cocos2d::Color3B::BLACK, kIndicatorOpacity);
        activity->setTextColor(cocos2d::Color4B::WHITE);
        activity->setText(text("compressData"));
        activity->addButton(text("cancelButton"), kCancelColor);
    }
    auto* job = new ZipJob{_zipPath, _folder, this};
    NSUI::NSRunableThread::create(runZip, job, this, nullptr);
}

void shareTo::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::NOTIFY_SHARE_STATE:
        NSUI::setZipCancelFlag(1);
        break;
    case NSUI::NOTIFY_SHARE_ZIP_DONE:
        onZipDone(data == nullptr ? ZipResult::OK : static_cast<ZipResult>(data->getIntValue()));
        break;
    default:
        break;
    }
}

void shareTo::onZipDone(ZipResult result)
{
    NSUI::NSActivity::removeInstance();
    if (result != ZipResult::OK) {
        showMessage("compressFail");
        // Frees this node when the parent held the last reference: nothing may follow.
        removeFromParent();
        return;
    }
    const std::string body = cocos2d::safeBase64DecodeString(text("shareToBody"));
    const std::string subject = text("shareToSubject") + _title;
    // The node waits on its screen until the hand-off answers, which may be
    // after the user chose a folder; a screen gone by then takes it along,
    // and the answer finds nobody.
    const std::weak_ptr<bool> alive = _alive;
    shareHandOff::start(subject, body, {_zipPath}, [this, alive](const shareHandOff::Result& handed) {
        if (alive.expired()) {
            return;
        }
        if (handed.outcome != shareHandOff::Outcome::PLATFORM_ANSWER) {
            showText(handed.text, kHandOffMessageSeconds);
        } else if (handed.text == kNoMailAccount) {
            showMessage("configMail");
        }
        // Frees this node when the parent held the last reference: nothing may follow.
        removeFromParent();
    });
}

void shareTo::showMessage(const std::string& key)
{
    showText(text(key), kMessageSeconds);
}

void shareTo::showText(const std::string& shown, float seconds)
{
    if (auto* control = dynamic_cast<NSUI::UIControlBase*>(getParent())) {
        control->showMessage(shown, seconds);
    } else {
        // The screen went while the user chose a folder: the outcome still shows.
        NSUI::showMessageBox(shown, seconds);
    }
}

std::string shareTo::attachmentList(const std::string& zipPath)
{
    return shareHandOff::attachmentList({zipPath});
}

void shareTo::stopZip()
{
    // The flag is raised on every poll: a zip that starts after the first
    // raise clears it, and must still stop before its next file.
    if (!waitForOneOffThreads([] { NSUI::setZipCancelFlag(1); })) {
        retain(); // a zip left behind at quit still writes for this screen
    }
}

void shareTo::stopListening()
{
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}

void shareTo::cleanup()
{
    stopZip();
    // Also drops a 2019 the zip posted before it ended.
    stopListening();
    NSUI::NSActivity* activity = NSUI::NSActivity::getInstanceIfShown();
    if (activity != nullptr && activity->getParent() == this) {
        NSUI::NSActivity::removeInstance();
    }
    cocos2d::Node::cleanup();
}
