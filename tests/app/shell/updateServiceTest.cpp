// test-labels: threads
#include "updateService.h"

#include "AppConfig.h"

#include "NSHttpClient.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "LogCapture.h"
#include "UpdateManifest.h"
#include "UserDefaultStoreTest.h"

#include "base/base64.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

using NSUI::UILocalConfig;
using testing_support::HttpTestReply;
using testing_support::HttpTestRequest;
using testing_support::ManifestAssets;
using testing_support::filesBelow;
using testing_support::readFile;
using testing_support::sha256Hex;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Runs updateService through whole program starts against a local HTTP server and reads the
// outcome from settings, folders, search paths and the log. A test prepares settings, folder
// contents and server replies, calls start(), steps the director until isBusy() is false and then
// checks. Settings and the folders below lh carry over from one start() to the next within a test,
// while the service object and the search paths are renewed. Replies have to be in place before
// start(), because the service sends its requests from then on.
constexpr int kWaitMs = 15000;

class updateServiceTest : public testing_support::UserDefaultStoreTest
{
protected:
    // The search paths are saved before any service exists, because a service puts its resource
    // folder at the front of them. Removing lh keeps folders of an earlier run from counting as an
    // update here.
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        ASSERT_TRUE(server.start());
        NSUI::setServerBaseUrl(server.url(""));
        writable = cocos2d::FileUtils::getInstance()->getWritablePath();
        system = writable + "lh";
        fs::remove_all(system);
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        // Version 1.5 is the default answer for each test. The updater address gets no default, so
        // a test that does not call publish() or set a reply gets a 404 there.
        server.setReply("/ud/cv2.php", versionReply("1.5"));
    }

    // Users go before what they use: first the service, then the HTTP client, then the server.
    void TearDown() override
    {
        stop();
        NSUI::NSHttpClient::destroyInstance();
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        server.stop();
        fs::remove_all(system);
        UserDefaultStoreTest::TearDown();
    }

    // One start of the program: fresh search paths, a new service.
    updateService* start()
    {
        // Settings and folders are left alone, which is what lets a test follow an update from one
        // start to the next. Without the reset of the search paths the previous start's resource
        // folder would still be among them.
        stop();
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        service = updateService::create();
        // Keeps the service alive while the director steps; stop() gives this reference back.
        service->retain();
        return service;
    }

    // The macro skips null and clears the pointer, so stop() may run twice, as when TearDown()
    // follows a test's own stop().
    void stop() { CC_SAFE_RELEASE_NULL(service); }

    ::testing::AssertionResult waitUntilIdle()
    {
        // Idle means ended, not succeeded: a failed update comes to rest too. The stored version
        // and the failed-asset log line are waited for separately where a test needs them.
        return director.waitUntil([this]() { return !service->isBusy(); }, kWaitMs, "the service to come to rest");
    }

    static HttpTestReply versionReply(const std::string& latest)
    {
        HttpTestReply reply;
        // The version is pasted in without escaping. "1.5" gives
        // {"app_latest_version":"1.5","Status":"0"}, which is then base64 encoded as a whole.
        reply.body = cocos2d::safeBase64EncodeString("{\"app_latest_version\":\"" + latest + "\",\"Status\":\"0\"}");
        return reply;
    }

    // The service answers "updater" with a manifest of the assets and serves
    // each asset's bytes (or others, where given).
    void publish(const ManifestAssets& assets, const ManifestAssets& served = {})
    {
        HttpTestReply reply;
        reply.body = testing_support::updateManifest(server.url("/res"), assets);
        server.setReply("/ud/u.php", reply);
        // An empty served map means the announced bytes are sent. With assets r.txt = A and served
        // r.txt = B the manifest still describes A while the server sends B.
        for (const auto& asset : served.empty() ? assets : served) {
            HttpTestReply file;
            file.body = asset.second;
            server.setReply("/res/" + asset.first, file);
        }
    }

    // Matches by prefix, so "/ud/" counts version and updater requests together. A path shorter
    // than the prefix does not match.
    size_t requestsTo(const std::string& prefix) const
    {
        size_t count = 0;
        for (const HttpTestRequest& request : server.requests()) {
            count += request.path.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return count;
    }

    // The fallback text tells a key that was never stored from one stored as an empty string.
    // Numbers come back as text, so a stored 2 reads "2".
    static std::string setting(const char* key) { return UILocalConfig::getStringForKey(key, "<absent>"); }

    // folder(1) is lh/update/temp1 and folder(2) is lh/update/temp2, the two default places. Which
    // of them is read and which is written changes with each swap.
    std::string folder(int number) const { return system + "/update/temp" + std::to_string(number); }

    testing_support::HeadlessDirector director;
    testing_support::HttpTestServer server;
    testing_support::LogCapture log;
    std::string writable;
    std::string system;
    std::vector<std::string> savedSearchPaths;
    updateService* service = nullptr;
};

// Three starts share one set of settings: nothing stored yet, then the same latest version again,
// then a newer one.
TEST_F(updateServiceTest, FirstStartSendsBothRequestsAndKeepsTheNoticeCount)
{
    // A notice file without a finished update before it is not read.
    writeFile(folder(1) + "/c.i", cocos2d::safeBase64EncodeString("{\"ads_enable_newVersion\":\"1\"}"));
    start();
    // With no settings stored, temp1 is the folder resources are read from and temp2 the one an
    // update is written to.
    EXPECT_EQ(service->getStorageFolder(), folder(2));
    EXPECT_EQ(service->getResourceFolder(), folder(1));
    EXPECT_TRUE(fs::is_directory(folder(1)));
    EXPECT_EQ(cocos2d::FileUtils::getInstance()->getSearchPaths().front(), folder(1) + "/");
    // The service is busy as soon as it is created, so waitUntilIdle() cannot succeed before the
    // work has begun.
    EXPECT_TRUE(service->isBusy());

    ASSERT_TRUE(server.waitForRequests(2, kWaitMs));
    const std::vector<HttpTestRequest> requests = server.requests();
    // The two requests may arrive in either order, hence the set. The wait above guarantees that
    // both indexes exist.
    const std::set<std::string> paths = {requests[0].path, requests[1].path};
    EXPECT_EQ(paths, (std::set<std::string>{"/ud/cv2.php", "/ud/u.php"}));
    for (const HttpTestRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        if (request.path == "/ud/cv2.php") {
            // The device info is base64 encoded on its own inside the JSON, beneath the encoding
            // that decodedBody() takes off.
            EXPECT_EQ(request.decodedBody(), "{\"app_version\":\"1.4\",\"device_info\":\"" +
                                                 cocos2d::safeBase64EncodeString(cocos2d::Device::getDeviceInfo()) +
                                                 "\"}");
        } else {
            EXPECT_EQ(request.body, "");
        }
    }
    ASSERT_TRUE(waitUntilIdle()) << "the updater reply is a 404 here";
    // Idle does not cover the version reply, so the setting needs its own wait.
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.5"; }, kWaitMs,
                                   "the latest version to be stored"));
    EXPECT_EQ(setting("app_ver_check_count"), "0");
    // Absent although c.i exists, because the notice is only taken over together with a finished
    // update.
    EXPECT_EQ(setting("app_config_ini"), "<absent>");
    EXPECT_EQ(setting("update_hasValidUpdate"), "<absent>");

    // The same latest version again leaves the count; a new one resets it.
    UILocalConfig::setStringForKey("app_ver_check_count", "1");
    start();
    // The server counts over the whole test: two requests for each start make four after the
    // second.
    ASSERT_TRUE(server.waitForRequests(4, kWaitMs));
    ASSERT_TRUE(waitUntilIdle());
    // An unchanged count gives nothing to wait for, so a few more steps let the version reply be
    // handled before the check.
    director.step(10);
    EXPECT_EQ(setting("app_ver_check_count"), "1");

    server.setReply("/ud/cv2.php", versionReply("1.6"));
    start();
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.6"; }, kWaitMs,
                                   "the new latest version"));
    EXPECT_EQ(setting("app_ver_check_count"), "0");
}

// Starts once for each reply and expects the stored version and count to survive all of them.
TEST_F(updateServiceTest, VersionRepliesThatSayNothingChangeNothing)
{
    UILocalConfig::setStringForKey("app_latest_version", "1.5");
    UILocalConfig::setStringForKey("app_ver_check_count", "1");
    const std::vector<HttpTestReply> replies = [] {
        HttpTestReply failed;
        failed.status = 500;
        // The body is well formed and names 2.0, so only the status can keep it from being stored.
        failed.body = cocos2d::safeBase64EncodeString("{\"app_latest_version\":\"2.0\"}");
        HttpTestReply garbage;
        garbage.body = "<html>not a reply</html>";
        HttpTestReply silent;
        // Decodes to valid JSON, but without a version in it.
        silent.body = cocos2d::safeBase64EncodeString("{\"Status\":\"0\"}");
        HttpTestReply brackets = versionReply(std::string(200000, '['));
        HttpTestReply words = versionReply("2.0 <b>now</b>");
        HttpTestReply tooLong = versionReply(std::string(33, '1'));
        HttpTestReply empty = versionReply("");
        return std::vector<HttpTestReply>{failed, garbage, silent, brackets, words, tooLong, empty};
    }();
    // The server's count is never reset here, so the expected number grows by two for each reply
    // and ends at 14 for the seven.
    size_t sent = 0;
    for (const HttpTestReply& reply : replies) {
        server.setReply("/ud/cv2.php", reply);
        start();
        sent += 2;
        ASSERT_TRUE(server.waitForRequests(sent, kWaitMs));
        ASSERT_TRUE(waitUntilIdle());
        director.step(10);
        EXPECT_EQ(setting("app_latest_version"), "1.5");
        EXPECT_EQ(setting("app_ver_check_count"), "1");
    }
}

// Follows one update over two starts: the first downloads it into the storage folder, the second
// swaps the folders, copies the update into the other one and only then checks again.
TEST_F(updateServiceTest, FinishedUpdateIsSwappedInMirroredAndCheckedAgainAtTheNextStart)
{
    // Travels base64 encoded as the asset c.i and has to appear decoded in app_config_ini after
    // the swap.
    const std::string notice = "{\"ads_enable_newVersion\":\"1\",\"adsNewVersionType\":\"1\"}";
    const ManifestAssets assets = {{"pictures/new.png", "a new picture"},
                           {"strings.txt", "new strings"},
                           {"c.i", cocos2d::safeBase64EncodeString(notice)}};
    publish(assets);

    start();
    ASSERT_TRUE(waitUntilIdle());
    // The marker holds the number of the folder with the finished update, here temp2. The next
    // start acts on it.
    EXPECT_EQ(setting("update_hasValidUpdate"), "2");
    for (const auto& asset : assets) {
        EXPECT_EQ(readFile(folder(2) + "/" + asset.first), asset.second) << asset.first;
    }
    // The full listing also shows that no manifest or partial download stays among the resources.
    EXPECT_EQ(filesBelow(folder(2)), (std::vector<std::string>{"c.i", "pictures/new.png", "strings.txt"}));
    const std::vector<std::string> lines = log.lines();
    // Gives the index of the first line containing the text, or lines.size() when there is none. A
    // missing last message in a log of 10 lines would give 10 and fail the comparison with the
    // size below.
    auto at = [&lines](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&text](const std::string& line) { return line.find(text) != std::string::npos; }) -
               lines.begin();
    };
    const auto found = at("Found the new verision,1.5,start to update.");
    const auto progress = at("update process= pictures/new.png");
    const auto over = at("update over. restart.");
    EXPECT_LT(found, progress);
    EXPECT_LT(progress, over);
    EXPECT_LT(over, static_cast<long>(lines.size()));
    EXPECT_EQ(setting("app_config_ini"), "<absent>") << "the update takes effect at the next start";
    // The first start's search paths name temp1, so files in temp2 are not found yet.
    EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileExist("strings.txt"));

    const size_t assetRequests = requestsTo("/res/");
    const size_t checks = requestsTo("/ud/");
    start();
    // Checked without a director step in between: the swap is done by the time start() returns.
    EXPECT_EQ(setting("update_now"), "2");
    EXPECT_EQ(service->getResourceFolder(), folder(2));
    EXPECT_EQ(service->getStorageFolder(), folder(1));
    EXPECT_EQ(cocos2d::FileUtils::getInstance()->getSearchPaths().front(), folder(2) + "/");
    EXPECT_EQ(setting("app_config_ini"), notice);
    // The first start made 2 checks and 3 asset requests, so the wait ends at 7, when both
    // requests of the new check have arrived.
    ASSERT_TRUE(director.waitUntil([&]() { return server.requestCount() >= checks + assetRequests + 2; }, kWaitMs,
                                   "a new check after the mirror"));
    ASSERT_TRUE(waitUntilIdle());
    // A value of -1 says that no finished update is waiting; it replaces the 2 once the mirror is
    // done.
    EXPECT_EQ(setting("update_hasValidUpdate"), "-1");
    EXPECT_TRUE(log.contains("Already is the latest version"));
    EXPECT_EQ(requestsTo("/res/"), assetRequests) << "nothing fetched again";
    for (const auto& asset : assets) {
        // temp1 is the storage folder now and holds the same files, so the two folders agree
        // before another update is written.
        EXPECT_EQ(readFile(folder(1) + "/" + asset.first), asset.second) << asset.first;
    }
    // Both folders contain the picture; the one at the front of the search paths wins.
    EXPECT_EQ(cocos2d::FileUtils::getInstance()->fullPathForFilename("pictures/new.png"),
              folder(2) + "/pictures/new.png");
}

// A body the server sends in place of the announced one; the name only labels the trace.
struct BadAsset
{
    const char* name;
    std::string served;
};

TEST_F(updateServiceTest, UnverifiedBodiesPlaceNothingAndEndTheUpdate)
{
    const std::string content = "the resource as announced";
    // The announced text has 25 bytes. The first body has 25 as well, so only the digest differs;
    // the second stops after 12; the third starts with the right 25 and goes on.
    const std::vector<BadAsset> cases = {
        {"other digest", "the resource as ANNOUNCED"},
        {"short body", "the resource"},
        {"oversized body", content + ", and then some"},
    };
    for (const BadAsset& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure line left from the previous case would end the wait below at once.
        log.clear();
        publish({{"r.txt", content}}, {{"r.txt", c.served}});
        start();
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(director.waitUntil([this]() { return log.contains("Error: failed to complete the update.."); },
                                       kWaitMs, "the failed asset"));
        // More steps show that the failure is final and no later callback makes the service busy
        // again or sets the marker.
        director.step(10);
        EXPECT_FALSE(service->isBusy());
        EXPECT_EQ(setting("update_hasValidUpdate"), "<absent>");
        EXPECT_TRUE(filesBelow(folder(2)).empty());
    }
}

// Links planted in the update folders lead nowhere: an asset naming a path
// through a link fails the update, and folders that are links (or lead out
// of lh/update) are neither written, emptied nor mirrored.
TEST_F(updateServiceTest, LinkedUpdateFoldersWriteAndRemoveNothingElsewhere)
{
    // Lies beside lh, not in it. The process id keeps test programs running at the same time
    // apart.
    const std::string elsewhere = writable + "elsewhere-" + std::to_string(::getpid());
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        // True when the check still goes out and only the asset fails; false when the folders are
        // refused before any request.
        bool updateRuns;
    };
    const std::vector<Case> cases = {
        {"a link inside the storage folder",
         [&]() {
             fs::create_directories(folder(2));
             // The asset x/pwned.txt would end up as pwned.txt in the other folder if the link
             // were followed.
             fs::create_directory_symlink(elsewhere, folder(2) + "/x");
         },
         true},
        {"the storage folder a link", [&]() { fs::create_directories(system + "/update"); fs::create_directory_symlink(elsewhere, folder(2)); }, false},
        {"the storage folder a link, to be emptied by the mirror",
         [&]() {
             // Marker 2 makes temp2 the resource folder and temp1 the storage folder. The mirror
             // would then empty temp1, which is the link.
             fs::create_directories(system + "/update");
             writeFile(folder(2) + "/r.txt", "resource");
             fs::create_directory_symlink(elsewhere, folder(1));
             UILocalConfig::setIntForKey("update_hasValidUpdate", 2);
         },
         false},
        {"the update folder a link",
         [&]() {
             // Here lh is a real folder and only update is a link, so both default folders would
             // lie elsewhere.
             fs::create_directories(system);
             fs::create_directory_symlink(elsewhere, system + "/update");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        // remove_all() deletes a link itself and not what it points to, so a link from the case
        // before goes without touching its target.
        fs::remove_all(system);
        fs::remove_all(elsewhere);
        writeFile(elsewhere + "/precious.txt", "kept");
        // Puts the marker and the current folder back to a plain state. This comes before plant(),
        // because one case sets the marker itself.
        UILocalConfig::setIntForKey("update_hasValidUpdate", -1);
        UILocalConfig::setIntForKey("update_now", 1);
        log.clear();
        c.plant();
        publish({{"x/pwned.txt", "hostile bytes"}, {"pwned.txt", "hostile bytes"}});
        // The first case does send requests, so the refused ones compare with the count at their
        // own beginning.
        const size_t before = server.requestCount();
        start();
        ASSERT_TRUE(waitUntilIdle());
        if (c.updateRuns) {
            ASSERT_TRUE(director.waitUntil([this]() { return log.contains("Error: failed to complete the update.."); },
                                           kWaitMs, "the asset through the link to fail"));
        } else {
            director.step(10);
            EXPECT_TRUE(log.contains("are links or lead out of")) << "refused at the start";
            EXPECT_EQ(server.requestCount(), before) << "no check, no manifest, no asset";
        }
        EXPECT_EQ(filesBelow(elsewhere), (std::vector<std::string>{"precious.txt"}));
        EXPECT_EQ(readFile(elsewhere + "/precious.txt"), "kept");
        stop();
    }
    fs::remove_all(elsewhere);
}

// The manifest a link: the reply goes into a new file in the folder, the
// link and the file it names stay as they were, and the update stops there.
TEST_F(updateServiceTest, LinkedManifestIsNotWrittenThroughAndFailsTheUpdate)
{
    const std::string elsewhere = writable + "elsewhere-" + std::to_string(::getpid());
    fs::remove_all(elsewhere);
    writeFile(elsewhere + "/precious.txt", "kept");
    // temp1 is the resource folder on a first start, and the manifest is written there and not
    // beside the assets in temp2.
    fs::create_directories(folder(1));
    fs::create_symlink(elsewhere + "/precious.txt", folder(1) + "/project.manifest");
    publish({{"pwned.txt", "hostile bytes"}});
    start();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(log.contains("cannot write the manifest")) << "the update failed at the manifest";
    EXPECT_EQ(readFile(elsewhere + "/precious.txt"), "kept");
    EXPECT_EQ(filesBelow(elsewhere), (std::vector<std::string>{"precious.txt"}));
    EXPECT_TRUE(fs::is_symlink(folder(1) + "/project.manifest"));
    EXPECT_EQ(requestsTo("/res/"), 0u) << "no asset fetched";
    EXPECT_FALSE(fs::exists(folder(2) + "/pwned.txt"));
    std::vector<std::string> names;
    // Lists the folder directly, so the link itself shows up, as would a leftover file under any
    // other name.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder(1))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"project.manifest"})) << "no temporary file left";
    fs::remove_all(elsewhere);
}

TEST_F(updateServiceTest, UpdaterWithoutAnAnswerEndsTheCheck)
{
    HttpTestReply failed;
    failed.status = 503;
    // A set status, unlike the 404 of an address without a reply, so the log line can be matched
    // with its number.
    server.setReply("/ud/u.php", failed);
    start();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(log.contains("no manifest from the service (status 503)"));
    EXPECT_FALSE(fs::exists(folder(1) + "/project.manifest"));
}

TEST_F(updateServiceTest, HostileManifestPathsFetchNothing)
{
    // The texts go into the JSON unescaped, so it decodes them once more: the fifth becomes
    // a\..\s.txt and the last holds the control character 7. Seen from temp2, ../../dicom/s.txt is
    // lh/dicom/s.txt, where a file is planted below.
    const std::vector<std::string> paths = {"../../dicom/s.txt", "/etc/passwd", "../s.txt", "a/../../s.txt",
                                            "a\\\\..\\\\s.txt", "./s.txt", "", "a\\u0007.txt"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        writeFile(system + "/s.txt", "store");
        writeFile(system + "/dicom/s.txt", "patient");
        log.clear();
        HttpTestReply reply;
        // ok.txt is a proper entry, so the count of zero asset requests shows that one refused
        // path rejects the whole manifest.
        reply.body = "{\"packageUrl\":\"" + server.url("/res") + "\",\"assets\":{\"ok.txt\":{\"size\":1,\"sha256\":\"" +
                     sha256Hex("x") + "\"},\"" + path + "\":{\"size\":1,\"sha256\":\"" + sha256Hex("x") + "\"}}}";
        server.setReply("/ud/u.php", reply);
        start();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(log.contains("Error: failed to analysis the manifest"));
        EXPECT_EQ(requestsTo("/res/"), 0u);
        EXPECT_EQ(readFile(system + "/s.txt"), "store");
        EXPECT_EQ(readFile(system + "/dicom/s.txt"), "patient");
    }
}

// The two folder settings of one case, given relative to lh.
struct FolderSettings
{
    const char* path1;
    const char* path2;
};

TEST_F(updateServiceTest, CorruptFolderSettingsFallBackToTheDefaults)
{
    // Both values must lie below update and neither may equal or contain the other. update/x with
    // update/x/y fails as nested, and update/../dicom fails because it resolves to lh/dicom.
    const std::vector<FolderSettings> cases = {
        {"", "update/temp2"},         {"..", "update/temp2"},     {"../..", "update/temp2"},
        {"update", "update/temp2"},   {"update/x", "update/x"},   {"update/x", "update/x/y"},
        {"update/x/y", "update/x"},   {"/tmp", "update/temp2"},   {"update/temp1", "dicom"},
        {"update/../dicom", "update/temp2"},
    };
    for (const FolderSettings& c : cases) {
        SCOPED_TRACE(std::string(c.path1) + " | " + c.path2);
        writeFile(system + "/s.txt", "store");
        writeFile(system + "/dicom/s.txt", "patient");
        writeFile(folder(1) + "/r.txt", "resource");
        log.clear();
        UILocalConfig::setStringForKey("update_nowPath1", c.path1);
        UILocalConfig::setStringForKey("update_nowPath2", c.path2);
        // A finished update in folder 2 makes the mirror job remove folder 1.
        UILocalConfig::setIntForKey("update_hasValidUpdate", 2);
        start();
        EXPECT_TRUE(log.contains("are not two separate folders inside"));
        // The defaults replace both settings, and marker 2 is then applied to them, which makes
        // temp2 the resource folder.
        EXPECT_EQ(service->getResourceFolder(), folder(2));
        EXPECT_EQ(service->getStorageFolder(), folder(1));
        ASSERT_TRUE(waitUntilIdle());
        // Had ../.. or dicom been accepted, the mirror would have removed a folder holding these
        // files.
        EXPECT_EQ(readFile(system + "/s.txt"), "store");
        EXPECT_EQ(readFile(system + "/dicom/s.txt"), "patient");
        // The swap left 2 here; each case has to begin with temp1 as the current folder.
        UILocalConfig::setIntForKey("update_now", 1);
    }
}

TEST_F(updateServiceTest, ValidFolderSettingsAreUsed)
{
    UILocalConfig::setStringForKey("update_nowPath1", "update/a");
    // The trailing slash is dropped: the service reports update/b.
    UILocalConfig::setStringForKey("update_nowPath2", "update/b/");
    start();
    EXPECT_FALSE(log.contains("are not two separate folders"));
    EXPECT_EQ(service->getResourceFolder(), system + "/update/a");
    EXPECT_EQ(service->getStorageFolder(), system + "/update/b");
}

// The marker may go only when the mirror has succeeded, and the check waits for the mirror, so a
// failed copy leaves the marker and sends nothing.
TEST_F(updateServiceTest, FailedMirrorKeepsTheMarkerAndSendsNoCheck)
{
    UILocalConfig::setIntForKey("update_hasValidUpdate", 2);
    writeFile(folder(2) + "/r.txt", "resource");
    // The storage folder's place is taken by a file: nothing can be copied there.
    writeFile(folder(1), "in the way");
    start();
    ASSERT_TRUE(waitUntilIdle());
    director.step(10);
    EXPECT_EQ(setting("update_hasValidUpdate"), "2");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(log.contains("the next start tries again"));
}

TEST_F(updateServiceTest, ReleasedWhileTheMirrorCompletionIsPendingRunsNothingLater)
{
    UILocalConfig::setIntForKey("update_hasValidUpdate", 2);
    // Fifty files give the copy job some work, so that stop() can come while it is under way.
    for (int i = 0; i < 50; ++i) {
        writeFile(folder(2) + "/f" + std::to_string(i) + ".txt", std::string(1000, 'x'));
    }
    start();
    stop(); // waits for the job; its completion is still queued
    // Enough steps to reach the queued completion, which must not send the check for a service
    // that is gone.
    director.step(30);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(filesBelow(folder(1)).size(), 50u) << "the job itself ran to its end";
}

} // namespace
