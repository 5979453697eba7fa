// The delegate in-process, with the real singletons: the online service is a
// loopback HTTP server, the window a headless view installed first, and the
// main loop a stepped director.
#include "AppDelegate.h"

#include "AppConfig.h"
#include "adsApplication.h"
#include "statApplication.h"
#include "updateService.h"

#include "patientList.h"

#include "dataService.h"
#include "dicomDB.h"
#include "sniffer.h"

#include "isActorManager.h"
#include "isImageData.h"
#include "isSliceInfo.h"
#include "isViewerImage.h"
#include "isObject.h"
#include "isRenderWindowActors.h"
#include "ROILine.h"
#include "isROIManager.h"
#include "isSharedObjects.h"

#include "NSActivity.h"
#include "NSDBDataModel.h"
#include "NSListView.h"
#include "NSTableViewCell.h"
#include "UILocalConfig.h"
#include "NSDBUtil.h"
#include "NSDataManager.h"
#include "NSDatas.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "dcmCallbacks.h"
#include "dcmLibrary.h"
#include "dcmReader.h"

#include "Gate.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "TestPaths.h"
#include "UserDefaultStoreTest.h"

#include "2d/Scene.h"
#include "ui/Button.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::HttpTestReply;

namespace {

// Upper limit for a single wait in milliseconds. The waits are for a condition, so a high value
// costs time only when a test is about to fail.
constexpr int kWaitMs = 15000;
// Sample files of the system's pydicom package, which must be installed on the machine that runs
// these tests.
const std::string kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

// An object that holds a DICOM reader, as a series reader does, and says
// whether the library still lived when it went.
class ReaderHolder : public isImageSDK::isObject
{
public:
    // Returns an owned reference, unlike the other create functions here, so the caller has to
    // release it. The flag is written by the destructor and must outlive the object.
    static ReaderHolder* create(bool* libraryAliveAtRelease)
    {
        auto* holder = new ReaderHolder();
        holder->_libraryAliveAtRelease = libraryAliveAtRelease;
        holder->init();
        return holder;
    }
    dcmSDK::dcmReader reader;

protected:
    // A destructor's body runs before the members go, so this records the library's state just
    // before the reader itself is destroyed.
    ~ReaderHolder() override { *_libraryAliveAtRelease = dcmSDK::dcmLibrary::isStarted(); }

private:
    bool* _libraryAliveAtRelease = nullptr;
};

// A measurement that says when it is freed.
class FreedLine : public isImageSDK::ROILine
{
public:
    // Autoreleased.
    static FreedLine* create(bool* freed)
    {
        auto* line = new FreedLine();
        // The flag is set to true only by the destructor, so the variable it points to must live
        // longer than the line and start as false.
        line->_freed = freed;
        line->init();
        line->autorelease();
        return line;
    }

protected:
    ~FreedLine() override { *_freed = true; }

private:
    bool* _freed = nullptr;
};

// An image pane whose corner-tag reader waits at a gate before it reads, and
// says whether the library still lived when it had read.
class GatedPane : public isImageSDK::isViewerImage
{
public:
    // Kept by the test and not by the pane, because the pane can be gone at exit while the reading
    // thread still uses it. The two results are atomic as one thread writes them and the test's
    // thread reads them.
    struct Reader
    {
        testing_support::Gate gate;
        std::atomic<int> finished{0};
        std::atomic<bool> libraryAliveAtEnd{false};
    };

    static GatedPane* create(Reader* reader)
    {
        auto* pane = new GatedPane();
        // Set before init, so that a tag reader made as early as init would already find its
        // state.
        pane->_reader = reader;
        pane->init();
        pane->autorelease();
        return pane;
    }

protected:
    TagReader makeTagReader() override
    {
        Reader* state = _reader;
        TagReader read = isImageSDK::isViewerImage::makeTagReader();
        // The function captures the state pointer and a copy of the base class's reader, but not
        // the pane, so it can finish after the pane has been destroyed.
        return [state, read](const std::string& path, bool full, std::string& json) {
            state->gate.pass();
            const bool ok = read(path, full, json);
            // Sampled after the read and stored before the count goes up, so a test that sees
            // finished at 1 also sees the value that belongs to it.
            state->libraryAliveAtEnd = dcmSDK::dcmLibrary::isStarted();
            ++state->finished;
            return ok;
        };
    }

private:
    Reader* _reader = nullptr;
};

// A data object with one request whose reply the server holds.
class HeldRequest : public NSUI::NSDatas
{
public:
    static HeldRequest* create(bool* delivered)
    {
        auto* request = new HeldRequest();
        request->_delivered = delivered;
        request->init();
        request->autorelease();
        // The data manager is handed the request before the caller's autorelease pool is emptied,
        // so the request is still there when its reply could come.
        NSUI::NSDataManager::getInstance()->addObject(request);
        return request;
    }
    // Any response counts, an error as much as a success, because the exit test demands that
    // nothing at all is delivered.
    void onHttpResponse(NSUI::UIHttpResponse*) override { *_delivered = true; }

private:
    bool* _delivered = nullptr;
};

// Returns what follows the prefix in each matching log line, in the order logged: "lifecycle: exit
// step 10" gives "10" for the phase "exit". Lines of the other phase are skipped, so a launch and
// an exit can share one capture.
std::vector<std::string> tracedSteps(const testing_support::LogCapture& capture, const std::string& phase)
{
    std::vector<std::string> steps;
    const std::string prefix = "lifecycle: " + phase + " step ";
    for (const std::string& line : capture.lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            steps.push_back(line.substr(prefix.size()));
        }
    }
    return steps;
}

// Each test starts with an empty store folder, a fresh director and a local server in place of the
// online service. SetUp changes process-wide settings and TearDown puts them back, since the tests
// of this program share one process.
class AppDelegateTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        // A director left by an earlier test is dropped before the live objects are counted, or
        // its objects would be part of the baseline.
        testing_support::HeadlessDirector::reset();
        cocos2d::Ref::enableCheckMemory();
        // The baseline for the leak checks. It is taken before anything is launched, and compared
        // only after the test has let its director go.
        liveBefore = cocos2d::Ref::getLiveObjectCount();
        ASSERT_TRUE(server.start());
        // Both variables have to be set before a launch: the address sends the delegate's requests
        // to the local server, and the trace puts the numbered steps in the log for tracedSteps.
        environment.set(AppConfig::kServiceUrlVariable, server.url("").c_str());
        environment.set(AppDelegate::kTraceVariable, "1");
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        // Port 0 lets the system choose a free port, so a run does not collide with another
        // program on the usual ports.
        NSUI::sniffer::setNextInstanceAddress(0, "127.0.0.1");
        dicomDB::setServerPort("0");
        writable = cocos2d::FileUtils::getInstance()->getWritablePath();
        std::filesystem::remove_all(writable + "lh");
    }

    void TearDown() override
    {
        // A test that stops early at a failed assertion still gets its exit here, while one that
        // has already exited does not get a second.
        if (launched && !exited) {
            exitApplication();
        }
        // The loop goes after the exit, which still needs its director, and before the static
        // settings are put back.
        loop.reset();
        testing_support::HeadlessDirector::reset();
        NSUI::sniffer::setNextInstanceAddress(NSUI::sniffer::kPort, "0.0.0.0");
        dicomDB::setServerPort(dicomDB::kDefaultServerPort);
        // These callbacks are static in the library and would stay registered for the next test,
        // which must depend on its own launch alone.
        dcmSDK::setLogCallback(nullptr);
        dcmSDK::setMsgCallback(nullptr);
        dcmSDK::setgb2utf8Callback(nullptr);
        dcmSDK::setReadFileCallback(nullptr);
        dcmSDK::setSavePngCallback(nullptr);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        server.stop();
        std::filesystem::remove_all(writable + "lh");
        UserDefaultStoreTest::TearDown();
    }

    // Launch with a 1280x720 headless view installed first.
    void launch()
    {
        // The view is installed before the delegate starts, so that the launch finds one and opens
        // no window.
        loop.emplace(cocos2d::Size(1280, 720));
        view = cocos2d::GLView::create(cocos2d::Size(1280, 720));
        loop->director()->setOpenGLView(view);
        // A fatal assertion in this helper leaves only the helper. The flag below then stays
        // false, and TearDown does not exit an application that failed to start.
        ASSERT_TRUE(application.applicationDidFinishLaunching());
        launched = true;
    }

    // What Application::run does when its loop ends.
    void exitApplication()
    {
        cocos2d::Director* director = cocos2d::Director::getInstance();
        director->end();
        // The scenes go before the delegate's own exit, so that leaving the first scene is still
        // recorded while the statistics are open.
        director->purgeScenes();
        application.applicationWillExit();
        exited = true;
    }

    // The "type" column of statDB, in row order.
    std::vector<std::string> statTypes()
    {
        NSUI::NSDBUtil db;
        std::vector<std::string> types;
        const std::string path = writable + "lh/stat/statDB";
        // A missing database is reported as a failure of its own and gives an empty list, so the
        // log shows the cause as well as the comparison that fails after it.
        if (!std::filesystem::exists(path) || !db.open(path.c_str())) {
            ADD_FAILURE() << "no statistics database at " << path;
            return types;
        }
        NSUI::NSDBDataModel rows;
        EXPECT_TRUE(db.select("select type from stat order by ID", rows));
        for (int row = 0; row < rows.getRowCount(); ++row) {
            types.push_back(rows.getValue(row, 0));
        }
        db.close();
        return types;
    }

    // Paths in the order in which the server recorded the requests, which lets a test check the
    // sequence and not just the set.
    std::vector<std::string> requestPaths() const
    {
        std::vector<std::string> paths;
        for (const testing_support::HttpTestRequest& request : server.requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }

    testing_support::ScopedEnvironment environment;
    testing_support::HttpTestServer server;
    // Optional, so that a test can end its director early. Its reset also empties the autorelease
    // pool, without which objects waiting there would still count as live.
    std::optional<testing_support::HeadlessDirector> loop;
    testing_support::LogCapture capture;
    AppDelegate application;
    cocos2d::GLView* view = nullptr;
    std::vector<std::string> savedSearchPaths;
    std::string writable;
    size_t liveBefore = 0;
    // The two flags tell TearDown whether an exit is still owed. Code that launches or exits
    // without the helpers has to set them itself.
    bool launched = false;
    bool exited = false;
};

} // namespace

TEST_F(AppDelegateTest, LaunchOnAnInstalledViewSetsTheViewUpAndStartsTheServicesInOrder)
{
    // Clears a maker that an earlier launch in this process may have set, so the actor manager
    // found below can only come from this launch.
    isImageSDK::isRenderWindowActors::setMaker(nullptr);
    launch();
    isImageSDK::isRenderWindowActors* manager = isImageSDK::isRenderWindowActors::make();
    EXPECT_NE(dynamic_cast<isImageSDK::isActorManager*>(manager), nullptr)
        << "render windows made after the launch get an actor manager";
    if (manager != nullptr) {
        // The caller owns what make returns and gives it back through getRef, because the
        // interface pointer is not itself the counted type.
        manager->getRef()->release();
    }
    cocos2d::Director* director = cocos2d::Director::getInstance();
    EXPECT_EQ(director->getOpenGLView(), view) << "no window is made over an installed view";
    // Step 3 is absent because a view was already installed. The launch without a window, tested
    // further down, reaches 3 and stops there.
    EXPECT_EQ(tracedSteps(capture, "launch"),
              (std::vector<std::string>{"1", "2", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
                                        "16", "17", "18"}));
    AppConfig* config = AppConfig::getInstanceIfExists();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getDesignSize(), cocos2d::Size(1280, 720));
    EXPECT_EQ(AppConfig::getWindowSize(), cocos2d::Size(1280, 720));
    EXPECT_EQ(director->getWinSize(), cocos2d::Size(1280, 720));
    EXPECT_EQ(view->getResolutionPolicy(), cocos2d::ResolutionPolicy::FIXED_HEIGHT);
    EXPECT_EQ(director->getContentScaleFactor(), 1.0f);
    EXPECT_EQ(config->getString("appName"), "glenarch");

    ADS::adsApplication* ads = ADS::adsApplication::getInstanceIfExists();
    ASSERT_NE(ads, nullptr);
    ASSERT_NE(ads->updateService, nullptr);
    const std::vector<std::string> paths = cocos2d::FileUtils::getInstance()->getSearchPaths();
    // Six is the update folder plus the five shipped ones compared below; the check comes first
    // because the indexes would otherwise run past the end.
    ASSERT_GE(paths.size(), 6u);
    const std::string root = cocos2d::FileUtils::getInstance()->getDefaultResourceRootPath();
    std::string updateFolder = ads->updateService->getResourceFolder();
    // The file utilities keep search paths with a closing slash, so the service's folder gets one
    // before the two are compared.
    if (updateFolder.back() != '/') {
        updateFolder += '/';
    }
    // The first match on the search paths wins, so a file in the update folder replaces the
    // shipped file of the same name.
    EXPECT_EQ(paths[0], updateFolder);
    const char* const five[] = {"res/pad/", "imageSDK/", "dcmtk/", "UIRes/", "test/"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(paths[i + 1], root + five[i]);
    }

    // The requests arrive on the server's side in their own time, so the order is compared only
    // once three have come in.
    ASSERT_TRUE(server.waitForRequests(3, kWaitMs));
    EXPECT_EQ(requestPaths(), (std::vector<std::string>{"/st/gi.php", "/ud/cv2.php", "/ud/u.php"}));
    EXPECT_EQ(statTypes(), (std::vector<std::string>{"3", "0"})) << "the first scene, then the launch";
    EXPECT_NE(NSUI::sniffer::getInstanceIfExists(), nullptr);
    EXPECT_NE(dataService::getInstanceIfExists(), nullptr);
    EXPECT_TRUE(NSUI::NSDataManager::getInstance()->isScheduled());
    EXPECT_EQ(NSUI::NSDataManager::getInstance()->getObjectCount(), 1) << "the HTTP centre";

    loop->step(2);
    EXPECT_NE(director->getRunningScene(), nullptr) << "an empty first scene runs";
    EXPECT_TRUE(capture.contains("lifecycle: first frame drawn"));
}

// "--phone": the flag is set before the window and the search paths, so the
// phone folder comes before the pad one, and the design size is the phone
// window's whatever view is installed.
TEST_F(AppDelegateTest, ThePhoneFormFactorPutsThePhoneLayoutsFirstAndKeepsTheirDesignSize)
{
    AppDelegate phone(AppDelegate::FormFactor::phone);
    loop.emplace(cocos2d::Size(720, 1280));
    view = cocos2d::GLView::create(cocos2d::Size(720, 1280));
    loop->director()->setOpenGLView(view);
    ASSERT_TRUE(phone.applicationDidFinishLaunching());
    // This test bypasses launch, so it sets the flag by hand; a failed assertion below then still
    // leads to an exit in TearDown.
    launched = true;
    AppConfig* config = AppConfig::getInstanceIfExists();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->isPhone);
    EXPECT_EQ(config->getDesignSize(), cocos2d::Size(720, 1280));
    const std::vector<std::string> paths = cocos2d::FileUtils::getInstance()->getSearchPaths();
    const std::string root = cocos2d::FileUtils::getInstance()->getDefaultResourceRootPath();
    ASSERT_GE(paths.size(), 3u);
    // Index 0 is again the update folder. The phone folder before the pad one means that a layout
    // present in both is taken from the phone.
    EXPECT_EQ(paths[1], root + "res/phone/");
    EXPECT_EQ(paths[2], root + "res/pad/");
    // Exits inside the test, while the local delegate still lives; left to TearDown it would
    // happen after that delegate's destruction.
    exitApplication();
}

TEST_F(AppDelegateTest, TheLibraryReachesTheApplicationThroughTheRegisteredCallbacks)
{
    launch();
    // Drops the launch's own output, so that the line found next must come from the call below.
    capture.clear();
    dcmSDK::dcmCallbacks::log("library line %d", 31);
    EXPECT_TRUE(capture.contains("library line 31")) << "the library's log reaches the engine log";

    dcmSDK::dcmReader reader;
    ASSERT_TRUE(reader.setFile((kPydicomFiles + "CT_small.dcm").c_str()));
    const std::string png = writable + "lh/ct.png";
    std::filesystem::create_directories(writable + "lh");
    ASSERT_TRUE(reader.convertToPngFile(png.c_str(), true));
    cocos2d::Image image;
    // The engine reads the picture back, which proves that a decodable image of the right size was
    // written and not just that the call returned true.
    ASSERT_TRUE(image.initWithImageFile(png));
    EXPECT_EQ(image.getWidth(), 128);
    EXPECT_EQ(image.getHeight(), 128);

    const std::string cases = writable + "lh/cases";
    // The special cases are generated by a script at run time into the test's own folder, which
    // TearDown removes. The script's output is discarded, and the assertion prints the command if
    // it fails.
    const std::string command = "/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_reader_cases.py " +
                                cases + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(dcmSDK::dcmCallbacks::hasCodePageConverter());
    ASSERT_TRUE(reader.setFile((cases + "/latin1_nocharset.dcm").c_str()));
    char name[64] = {};
    ASSERT_TRUE(reader.readDicomTagString(0x0010, 0x0010, name, sizeof(name)));
    // The expected bytes are UTF-8: C3 BC is ü and C3 A9 is é. Latin-1 has the single bytes FC and
    // E9 for them, so a name passed through unconverted fails here.
    EXPECT_EQ(std::string(name), "Gr\xC3\xBCn^Ren\xC3\xA9");
}

TEST_F(AppDelegateTest, BackgroundAndForegroundRecordTheirRowsAndRenewOnlyAnIdleVersionCheck)
{
    HttpTestReply held;
    // The reply is held from before the launch, because the launch itself sends the version check
    // that must stay busy.
    held.held = true;
    server.setReply(updateService::kVersionCheckPath, held);
    launch();
    // Once the server holds the request, the check is surely under way, and the busy state tested
    // next does not depend on timing.
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));
    ADS::adsApplication* ads = ADS::adsApplication::getInstanceIfExists();
    updateService* busy = ads->updateService;
    ASSERT_TRUE(busy->isBusy());

    application.applicationDidEnterBackground();
    EXPECT_TRUE(cocos2d::Director::getInstance()->isAnimationPaused());
    application.applicationWillEnterForeground();
    EXPECT_FALSE(cocos2d::Director::getInstance()->isAnimationPaused());
    EXPECT_EQ(ads->updateService, busy) << "a busy check is kept";
    // The launch wrote 3 and 0, going to the background added 2 and coming back added 1.
    EXPECT_EQ(statTypes(), (std::vector<std::string>{"3", "0", "2", "1"}));

    // The ordinary reply is set before the held one is let go, so that the next check is answered
    // at once and not held as well.
    server.setReply(updateService::kVersionCheckPath, HttpTestReply{});
    server.releaseHeld();
    // The loop has to be stepped here, since the check's end is handled on the main loop and would
    // not be noticed by sleeping.
    ASSERT_TRUE(loop->waitUntil([busy] { return !busy->isBusy(); }, kWaitMs, "the first check's end"));
    const size_t checksBefore = server.requestCount();
    application.applicationWillEnterForeground();
    EXPECT_NE(ads->updateService, nullptr);
    ASSERT_TRUE(server.waitForRequests(checksBefore + 2, kWaitMs));
    int versionChecks = 0;
    // The return to the foreground sends more than the version check, so the requests are filtered
    // by path. Two are expected: one from the launch and one from the last return, none from the
    // return that found the check busy.
    for (const std::string& path : requestPaths()) {
        versionChecks += path == updateService::kVersionCheckPath ? 1 : 0;
    }
    EXPECT_EQ(versionChecks, 2) << "an idle check is replaced by a new one";
    // The second return adds its own 1 although no background row came before it.
    EXPECT_EQ(statTypes(), (std::vector<std::string>{"3", "0", "2", "1", "1"}));
}

TEST_F(AppDelegateTest, ExitStopsEverythingInOrderAndLeavesNothingBehind)
{
    HttpTestReply held;
    held.held = true;
    server.setReply("/held", held);
    launch();
    // The three flags belong to the test and not to the objects, so they can be read after the
    // exit has freed what writes to them.
    bool libraryAliveAtRelease = false;
    ReaderHolder* holder = ReaderHolder::create(&libraryAliveAtRelease);
    ASSERT_TRUE(holder->reader.setFile((kPydicomFiles + "CT_small.dcm").c_str()));
    isImageSDK::isSharedObjects::getInstance()->addObject(holder);
    // Gives up the test's own reference, which leaves the shared objects to decide when the holder
    // goes.
    holder->release();
    bool measurementFreed = false;
    isImageSDK::isROIManager::getInstance()->addObject(FreedLine::create(&measurementFreed));
    bool delivered = false;
    HeldRequest::create(&delivered)->httpGet(server.url("/held"), "", "held", "", "");
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));
    // Some frames empty the autorelease pool, so the measurement and the request are kept by their
    // managers alone when the exit starts.
    loop->step(3);

    capture.clear();
    exitApplication();
    EXPECT_EQ(tracedSteps(capture, "exit"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "12", "13"}));
    EXPECT_TRUE(libraryAliveAtRelease) << "the shared objects go before the library";
    EXPECT_TRUE(measurementFreed) << "no measurement outlives the exit";
    // These checks use getInstanceIfExists because a plain getInstance could create the very
    // object whose absence is being tested.
    EXPECT_EQ(isImageSDK::isROIManager::getInstanceIfExists(), nullptr);
    EXPECT_FALSE(dcmSDK::dcmLibrary::isStarted());
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::NSHttpClient::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::NSDataManager::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::sniffer::getInstanceIfExists(), nullptr);
    EXPECT_EQ(dataService::getInstanceIfExists(), nullptr);
    EXPECT_EQ(ADS::adsApplication::getInstanceIfExists(), nullptr);
    EXPECT_EQ(statApplication::getInstanceIfExists(), nullptr);
    EXPECT_EQ(AppConfig::getInstanceIfExists(), nullptr);
    // The file can be read after the exit because it stays on disk until TearDown. The 4 at the
    // end is the row for leaving the scene.
    EXPECT_EQ(statTypes(), (std::vector<std::string>{"3", "0", "4"}))
        << "the first scene is left at exit, before the statistics close";

    // Let go only after the exit, so that the reply comes when nobody should be there to receive
    // it.
    server.releaseHeld();
    loop.reset();
    // Compared before the next director is made, whose own objects would raise the count.
    EXPECT_EQ(cocos2d::Ref::getLiveObjectCount(), liveBefore);
    testing_support::HeadlessDirector after;
    // Twenty frames give a stray reply the chance to be delivered, which a check straight after
    // the release would miss.
    after.step(20);
    EXPECT_FALSE(delivered) << "a reply held at exit is never delivered";
    // Asked a second time, since a late reply could have brought the notification centre back into
    // being.
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstanceIfExists(), nullptr);
}

TEST_F(AppDelegateTest, ExitWithNothingCreatedCreatesNothing)
{
    // Only a director exists and the delegate was not launched, so each step of the exit meets a
    // singleton that was not made and must leave it so.
    loop.emplace();
    exitApplication();
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::NSHttpClient::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::NSDataManager::getInstanceIfExists(), nullptr);
    EXPECT_EQ(NSUI::sniffer::getInstanceIfExists(), nullptr);
    EXPECT_EQ(dataService::getInstanceIfExists(), nullptr);
    EXPECT_EQ(ADS::adsApplication::getInstanceIfExists(), nullptr);
    EXPECT_EQ(statApplication::getInstanceIfExists(), nullptr);
    EXPECT_EQ(AppConfig::getInstanceIfExists(), nullptr);
    loop.reset();
    EXPECT_EQ(cocos2d::Ref::getLiveObjectCount(), liveBefore);
    EXPECT_FALSE(std::filesystem::exists(writable + "lh/stat")) << "no statistics database made";
}

TEST_F(AppDelegateTest, APlatformTextBecomesTheAppMessageOnTheFrameQueue)
{
    // No launch here: a bare director is enough to deliver notifications, and no other part of the
    // application posts in between.
    testing_support::HeadlessDirector director;
    NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstance();
    director.stepWithDt(0.3f, 3); // past the centre's first-delivery delay
    std::vector<std::string> texts;
    cocos2d::Ref* observer = NSUI::NSDatas::create();
    center->addObserver(observer, nullptr,
                        [&texts](cocos2d::Ref* sender, unsigned int, NSUI::NSNotificationData* data) {
                            // A message that names a sender is recorded as a different text, so
                            // the comparison below fails for it without a check of its own.
                            texts.push_back(sender == nullptr ? data->getStringValue() : "with a sender");
                        },
                        NSUI::NOTIFY_APP_MESSAGE);
    application.onAppMessage("/media/cd/DICOMDIR");
    application.onAppMessage("/home/u/Grün.dcm");
    director.step();
    EXPECT_EQ(texts, (std::vector<std::string>{"/media/cd/DICOMDIR"})) << "one record per frame: not batched";
    director.step();
    EXPECT_EQ(texts, (std::vector<std::string>{"/media/cd/DICOMDIR", "/home/u/Grün.dcm"}));
    center->removeAllObservers(observer);
    // No exit runs in this test, and TearDown skips it because launched is false, so the centre
    // has to be destroyed here.
    NSUI::NSNotificationCenter::destroyInstance();
}

TEST_F(AppDelegateTest, WithoutAWindowTheLaunchFailsAndTearsDownWhatItMade)
{
    // Makes the display unreadable, so that opening the window fails on any machine, whether it
    // has a screen or not.
    environment.set("GLENARCH_DISPLAY", "no display");
    loop.emplace();
    EXPECT_FALSE(application.applicationDidFinishLaunching());
    EXPECT_TRUE(capture.contains("AppDelegate: cannot open the window: the primary display cannot be read"));
    // The trace ends with the step that failed, which shows that no later service was started and
    // then had to be undone.
    EXPECT_EQ(tracedSteps(capture, "launch"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(cocos2d::Director::getInstance()->getOpenGLView(), nullptr);
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstanceIfExists(), nullptr);
    loop.reset(); // the pool lets the configuration's autoreleased reference go
    EXPECT_EQ(AppConfig::getInstanceIfExists(), nullptr);
    EXPECT_EQ(cocos2d::Ref::getLiveObjectCount(), liveBefore);
}

// Last in the file: the pane's texts and buttons fill the engine's shared
// caches (built-in shaders, textures), which outlive a director and would
// move the object counts that the exit tests above compare.
TEST_F(AppDelegateTest, ExitWaitsForACornerTagReaderBeforeTheLibraryGoes)
{
    launch();
    isImageSDK::isImageData* data = isImageSDK::isImageData::create();
    const int size[2] = {4, 4};
    const float spacing[2] = {1.0f, 1.0f};
    isImageSDK::isSliceInfo* slice =
        data->addSlice(size, 1, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, cocos2d::Mat4::IDENTITY);
    // The corner tags are read from the slice's file, so it needs the path of a real DICOM file
    // even though the slice itself is just 4 by 4.
    slice->filePath = kPydicomFiles + "CT_small.dcm";
    GatedPane::Reader reader;
    GatedPane* pane = GatedPane::create(&reader);
    pane->setContentSize(cocos2d::Size(200, 200));
    loop->step(3);
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr) << "the first scene is up";
    // The pane becomes part of the running scene, so purging the scenes at exit takes it away
    // while its reader is still held.
    scene->addChild(pane);
    pane->setImageData(data);
    // One user of the library is the reader waiting at the gate. Without this check the test could
    // pass with no reader running at all.
    ASSERT_EQ(dcmSDK::dcmLibrary::userCount(), 1) << "the reader is held at its gate";
    // The gate opens a little after the exit has begun; an exit that did
    // not wait would be over by then with the reader still held.
    std::thread opener([&reader]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reader.gate.open();
    });
    // This call blocks the test's thread until the reader is through, which is why the gate has to
    // be opened from another thread.
    exitApplication();
    EXPECT_EQ(reader.finished.load(), 1) << "the exit returned only after the reader ended";
    EXPECT_TRUE(reader.libraryAliveAtEnd) << "the library lived until the reader had read";
    EXPECT_FALSE(dcmSDK::dcmLibrary::isStarted());
    // The checks above are all non-fatal, so the join is always reached; returning from the test
    // with the thread unjoined would end the whole program.
    opener.join();
    data->release();
}

// The first scene on a fresh installation and on the next run. Also at the
// end of the file: the list fills the shared caches.
class AppDelegateFirstSceneTest : public AppDelegateTest
{
protected:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        // A centre made after an earlier test's exit, with no director to
        // deliver for it, would keep every notification of this run.
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // Looks only among the direct children of the running scene and gives null while there is
    // none. The list is looked up anew at each use, because a relaunch replaces it.
    patientList* firstScreen()
    {
        cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
        if (scene == nullptr) {
            return nullptr;
        }
        for (cocos2d::Node* child : scene->getChildren()) {
            if (auto* list = dynamic_cast<patientList*>(child)) {
                return list;
            }
        }
        return nullptr;
    }

    // Gives an empty text when the list or the row is not there yet, so a wait can poll it from
    // the first frame on.
    std::string countsOf(const std::string& name)
    {
        patientList* list = firstScreen();
        for (int i = 0; list != nullptr && i < list->rowCount(); ++i) {
            if (list->rowAt(i)->name == name) {
                return list->rowAt(i)->counts();
            }
        }
        return "";
    }

    // Returns -1 when the database cannot be opened or queried, which differs from a store holding
    // 0 images and lets a wait simply try again.
    int storedImages()
    {
        NSUI::NSDBUtil db;
        NSUI::NSDBDataModel rows;
        if (!db.open((writable + "lh/dicom/dicomDB").c_str()) || !db.select("select count(*) from image", rows)) {
            return -1;
        }
        db.close();
        return std::atoi(rows.getValue(0, 0).c_str());
    }

    void relaunch()
    {
        // The store on disk is kept, since only SetUp and TearDown delete it. Both flags are
        // cleared before the new launch, so that TearDown also exits the second run.
        exitApplication();
        loop.reset();
        testing_support::HeadlessDirector::reset();
        exited = false;
        launched = false;
        launch();
    }
};

TEST_F(AppDelegateFirstSceneTest, AFreshInstallationListsTheExampleAndUnpacksTheScriptsOnce)
{
    launch();
    loop->step(2);
    patientList* list = firstScreen();
    ASSERT_NE(list, nullptr) << "the first scene holds the patient list";
    // The last part of "1-1-24" agrees with the 24 images counted in the store further down.
    ASSERT_TRUE(loop->waitUntil([this] { return countsOf("Example^Phantom") == "1-1-24"; }, kWaitMs,
                                "the example study's row"));
    EXPECT_EQ(NSUI::getLocalString(patientList::kInitDbKey, ""), "0");
    ASSERT_TRUE(loop->waitUntil([list] { return list->isDone(); }, kWaitMs, "the scripts to be unpacked"));
    EXPECT_TRUE(std::filesystem::exists(writable + "lh/tmp/res/js/glenarch.js"));
    // The unpacked example is still on disk during the first run; the end of this test checks that
    // the second run has removed it.
    EXPECT_TRUE(std::filesystem::exists(writable + "lh/tmp/example/"));
    // The row can be listed before the last image is stored, so the import is awaited to its end;
    // a relaunch in the middle of it would make the second run's count unclear.
    ASSERT_TRUE(loop->waitUntil([this] { return storedImages() == 24; }, kWaitMs, "24 stored images"));

    relaunch();
    loop->step(2);
    ASSERT_NE(firstScreen(), nullptr);
    ASSERT_TRUE(loop->waitUntil([this] { return countsOf("Example^Phantom") == "1-1-24"; }, kWaitMs,
                                "the example's row from the store"));
    // A few more frames let a repeated import begin, if there were one, before the images are
    // counted again.
    loop->step(10);
    EXPECT_EQ(storedImages(), 24) << "the next run imports nothing again";
    EXPECT_FALSE(std::filesystem::exists(writable + "lh/tmp/example/")) << "what the first run unpacked goes";
}

TEST_F(AppDelegateFirstSceneTest, AnUnreadableScriptArchiveLeavesNoResourceFolder)
{
    launch();
    // The update folder comes first on the search paths.
    ADS::adsApplication* ads = ADS::adsApplication::getInstanceIfExists();
    ASSERT_NE(ads, nullptr);
    ASSERT_NE(ads->updateService, nullptr);
    std::string folder = ads->updateService->getResourceFolder();
    if (folder.back() != '/') {
        folder += '/';
    }
    std::filesystem::create_directories(folder);
    {
        // Written after the launch, which supplies the folder, and before the first step, which
        // brings up the list that unpacks the archive.
        std::ofstream broken(folder + patientList::kScriptArchive, std::ios::binary);
        broken << "PK\x03\x04 not an archive";
    }
    // Shows that the lookup really finds the broken file ahead of the shipped one; otherwise the
    // test would exercise the good archive.
    ASSERT_EQ(cocos2d::FileUtils::getInstance()->fullPathForFilename(patientList::kScriptArchive),
              folder + patientList::kScriptArchive);
    loop->step(2);
    patientList* list = firstScreen();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(loop->waitUntil([list] { return list->isDone(); }, kWaitMs, "the script thread to end"));
    EXPECT_FALSE(std::filesystem::exists(writable + "lh/tmp/res/")) << "the next run tries again";
    // Removed so that a later launch does not find the broken archive first on its search paths.
    std::filesystem::remove(folder + patientList::kScriptArchive);
}

TEST_F(AppDelegateFirstSceneTest, AFavouriteStoredAfterLaunchPlaysTheSound)
{
    // A real device that plays into a file, so that sounds do play.
    environment.set("SDL_AUDIODRIVER", "disk");
    environment.set("SDL_DISKAUDIOFILE", (writable + "sound.raw").c_str());
    launch();
    loop->step(2);
    ASSERT_NE(firstScreen(), nullptr);
    dicomDB* db = dataService::getInstance()->getDB();
    ASSERT_NE(db, nullptr);
    // The notification alone starts the storing: the test passes a path but makes no picture
    // there.
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_CAPTURE_SAVED,
                                                                      writable + "lh/capture.png", nullptr, false);
    ASSERT_TRUE(loop->waitUntil([db] { return db->getFavoriteCount() == 1; }, kWaitMs, "the favourite to be stored"));
    EXPECT_GT(CocosDenshion::SimpleAudioEngine::getInstance()->getPlayingCount(), 0u)
        << "the launch points the store's sound at the audio engine";
    // The sound file lies beside the store folder and not in it, so TearDown's removal does not
    // reach it.
    std::filesystem::remove(writable + "sound.raw");
}

TEST_F(AppDelegateFirstSceneTest, ExitDuringADeletionAndAnUnpackingWaitsForBoth)
{
    launch();
    loop->step(2);
    patientList* list = firstScreen();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(loop->waitUntil([this] { return countsOf("Example^Phantom") == "1-1-24"; }, kWaitMs,
                                "the example study's row"));
    ASSERT_TRUE(loop->waitUntil([this] { return storedImages() == 24; }, kWaitMs, "24 stored images"));
    // With the start's own work finished, the unpacking and the deletion begun below are the only
    // jobs the exit can be waiting for.
    ASSERT_TRUE(loop->waitUntil([list] { return list->isDone(); }, kWaitMs, "the scripts to be unpacked"));

    // An archive being unpacked, and the example patient being deleted,
    // when the loop ends.
    const std::string example = cocos2d::FileUtils::getInstance()->fullPathForFilename(patientList::kExampleArchive);
    list->importPath(example);
    NSUI::NSTableViewCell* cell = list->getTable()->getItemCell(0);
    ASSERT_NE(cell, nullptr);
    cocos2d::ui::Button* del = cocos2d::ui::Button::create();
    // The list's handler is called directly, so the button is given what a real one in the row
    // would carry: its name and the cell it belongs to. The first cell is the example patient, the
    // only one in a fresh store.
    del->setName("del");
    del->setUserObject(cell);
    list->onButtonClicked(del); // arms it
    list->onButtonClicked(del); // deletes
    // Proves that the unpacking is still going on when the exit starts, without which the test
    // would show nothing about waiting.
    ASSERT_NE(NSUI::NSActivity::getInstanceIfShown(), nullptr) << "the unpacking shows the busy indicator";
    exitApplication();
    EXPECT_EQ(NSUI::NSActivity::getInstanceIfShown(), nullptr) << "the busy indicator goes with the run";

    NSUI::NSDBUtil db;
    NSUI::NSDBDataModel rows;
    ASSERT_TRUE(db.open((writable + "lh/dicom/dicomDB").c_str()));
    ASSERT_TRUE(db.select("select count(*) from patient", rows));
    // The database is opened anew after the exit, so the count is what reached the disk and not
    // what the list showed.
    EXPECT_EQ(rows.getValue(0, 0), "0") << "the store's stop waited for the deletion";
    db.close();
}

TEST_F(AppDelegateFirstSceneTest, TheFirstFrameIsDrawnWhileTheStartsPassIsHeldAndTheRowsFollowIt)
{
    launch();
    loop->step(2);
    ASSERT_TRUE(loop->waitUntil([this] { return countsOf("Example^Phantom") == "1-1-24"; }, kWaitMs,
                                "the example study's row"));
    // The first run has to store the whole example, because the next launch needs a series folder
    // for its pass to stop at.
    ASSERT_TRUE(loop->waitUntil([this] { return storedImages() == 24; }, kWaitMs, "24 stored images"));

    // The next launch's pass stops at its first series folder, holding the
    // store, until the gate opens.
    testing_support::Gate gate;
    // Set on the worker's thread and read on the test's, hence atomic. It is declared before the
    // guard below, as the gate is, so both outlive the guard's cleanup.
    std::atomic<bool> held{false};
    dicomDBIndexer::setSeriesHook([&](const std::string&) {
        held = true;
        gate.pass();
    });
    // However the test ends, the worker has left the gate before it goes.
    const std::shared_ptr<void> release(nullptr, [this, &gate](void*) {
        // A shared_ptr calls its deleter even for a null pointer, which makes this a guard that
        // runs however the test is left. The gate opens first, since an exit would otherwise wait
        // for a worker that cannot move.
        gate.open();
        if (launched && !exited) {
            exitApplication();
        }
        // Cleared only after the exit, when no worker can still be inside the hook, which refers
        // to this test's local variables.
        dicomDBIndexer::setSeriesHook(nullptr);
    });
    exitApplication();
    loop.reset();
    testing_support::HeadlessDirector::reset();
    // The first run logged its first frame as well. Without this the wait below would be satisfied
    // by that old line. It has to fall between exit and launch, so relaunch is not used.
    capture.clear();
    exited = false;
    launched = false;
    launch();
    // From here on the worker is known to be stopped with the store in its hands, so the frame and
    // the empty list are observed under the condition the test is about.
    ASSERT_TRUE(loop->waitUntil([&held] { return held.load(); }, kWaitMs, "the pass to reach the gate"));
    ASSERT_TRUE(loop->waitUntil([this] { return capture.contains("lifecycle: first frame drawn"); }, kWaitMs,
                                "the first frame"));
    ASSERT_NE(firstScreen(), nullptr);
    EXPECT_EQ(firstScreen()->rowCount(), 0) << "the rows wait for the pass";
    loop->step(120); // two seconds: the data service's ticks ask for the neighbours too
    // Still no rows after the extra frames: requests made in the meantime must not get round the
    // held pass.
    EXPECT_EQ(firstScreen()->rowCount(), 0);
    gate.open();
    // The rows arriving now show that the list was only waiting and had not given up on its
    // request.
    EXPECT_TRUE(loop->waitUntil([this] { return countsOf("Example^Phantom") == "1-1-24"; }, kWaitMs,
                                "the rows once the gate opens"));
}
