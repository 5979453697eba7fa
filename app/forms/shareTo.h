// shareTo: shares a patient's or a study's DICOM folder: packs it into one
// zip archive on a one-off thread while the busy indicator, with a cancel
// button, covers the screen, then hands a mail with the archive to the
// share hand-off (shareHandOff) and removes itself once that has answered.
// The patient list and the study list make one node per share, add it to
// their own layer and call share().
//
// The archive lies alone in <writable path>lh/tmp/zip/, named by the time in
// whole seconds; the folder is emptied before each share.
//
// Event sequence -> what fires
//   share(folder, title), folder empty  -> nothing; the node stays idle
//   share(folder, title)                -> indicator shown, the zip starts
//   1003 (any indicator's button)       -> the running zip stops before its next file
//   2019 result 0                       -> indicator gone, the share hand-off (shareHandOff):
//                                          a platform answer "NoValidMailConfig" shows
//                                          "configMail"; on the desktop its outcome
//                                          ("Handed to the mail program", "Saved to <folder>",
//                                          the failure, "Not saved") shows; node removed then
//   2019 result -1                      -> indicator gone, "compressFail" shown; node removed
//   node cleaned up while zipping       -> zip stopped between two files and awaited;
//                                          no 1003 or 2019 reaches the node afterwards
//
// Owner: the screen it is added to. Main loop only; the zip thread works on
// copies of its paths and reports by notification.
//
// Notification ids written by number above and below: 1003 `NOTIFY_SHARE_STATE`,
// 2019 `NOTIFY_SHARE_ZIP_DONE`.
#pragma once

#include "NSThreadSafeDestroy.h"

#include "2d/Node.h"

#include <memory>
#include <string>

namespace NSUI {
class NSNotificationData;
}

class shareTo : public cocos2d::Node, public NSUI::NSThreadSafeDestroy
{
public:
    enum class ZipResult : int
    {
        OK = 0,
        FAILED = -1,
    };

    static constexpr const char* kZipFolder = "lh/tmp/zip/";
    static constexpr const char* kNoMailAccount = "NoValidMailConfig";
    static constexpr float kMessageSeconds = 1.5f;
    static constexpr float kHandOffMessageSeconds = 5.0f;
    static constexpr float kIndicatorOpacity = 0.85f;

    static shareTo* create();
    bool init() override;

    // Starts the share; the node must already have its parent.
    void share(const std::string& folder, const std::string& title);

    const std::string& getFolder() const { return _folder; }
    const std::string& getTitle() const { return _title; }
    const std::string& getZipPath() const { return _zipPath; }
    bool isZipping() const { return !isDone(); }

    void cleanup() override;

    // The attachment list handed to the mail hand-off: {"0": path, "number": "1"}.
    static std::string attachmentList(const std::string& zipPath);

protected:
    shareTo() = default;
    ~shareTo() override;

private:
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void onZipDone(ZipResult result);
    void showMessage(const std::string& key);
    void showText(const std::string& shown, float seconds);
    // Stops a running zip before its next file and waits for its thread.
    void stopZip();
    void stopListening();

    std::string _folder;
    std::string _title;
    std::string _zipPath;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // expires with the node: the hand-off's answer checks it
};
