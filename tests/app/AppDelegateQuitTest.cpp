// test-labels: gl threads
// SIGTERM ends the program within seconds even with pixel loaders stuck in a
// decode that never returns (a test loader), and the store stays whole: one
// image row for every stored file. The program is the real delegate run by
// Application::run in a forked child on an offscreen window; one stuck
// loader belongs to a shared object that the exit releases, the other to a
// screen the user leaves, so the main loop itself blocks in the wait for it
// when the signal comes.
#include "AppConfig.h"
#include "AppDelegate.h"
#include "dicomDB.h"
#include "sniffer.h"

#include "dcmLoadingThread.h"
#include "isObject.h"
#include "isSharedObjects.h"
#include "loadingRequest.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSThreadSafeDestroy.h"

#include "ChildProcess.h"
#include "Gate.h"
#include "TestPaths.h"

#include "base/Director.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// "Never returns": far beyond any wait of this test.
constexpr int kStuckHoldMs = 600000;
// The example study a fresh installation stores.
constexpr int kExampleImages = 24;
constexpr int kWaitMs = 60000;
constexpr int kExitLimitMs = 5000;

// A pixel loader whose decode never returns and polls no cancel flag, like
// a decoder stuck inside the DICOM library. It says when it is inside.
class StuckLoader : public isImageSDK::dcmLoadingThread
{
public:
    StuckLoader(std::string enteredMarker)
        : dcmLoadingThread(1)
        , _enteredMarker(std::move(enteredMarker))
    {
    }

protected:
    void decode(isImageSDK::loadingRequest*, dcmSDK::dcmReader&) override
    {
        std::ofstream(_enteredMarker) << "inside\n";
        testing_support::Gate never(kStuckHoldMs);
        never.pass();
    }

private:
    std::string _enteredMarker;
};

// What a viewer's cache reader is to its loader: it owns the loader and
// waits for it when it goes.
class LoaderOwner : public isImageSDK::isObject, public NSUI::NSThreadSafeDestroy
{
public:
    static LoaderOwner* create(const std::string& enteredMarker)
    {
        auto* owner = new LoaderOwner();
        owner->init();
        owner->_loader = new StuckLoader(enteredMarker);
        auto* request = new isImageSDK::loadingRequest(testing_support::sourceDir() + "/tools/make_ct_series.py", 1,
                                                       0, 1, nullptr);
        owner->_loader->addRequest(request);
        request->release();
        return owner;
    }

protected:
    ~LoaderOwner() override { stopThreadAndWait(_loader); }

private:
    StuckLoader* _loader = nullptr;
};

class StuckLoaderApp : public AppDelegate
{
public:
    explicit StuckLoaderApp(std::string folder)
        : _folder(std::move(folder))
    {
    }

    bool applicationDidFinishLaunching() override
    {
        if (!AppDelegate::applicationDidFinishLaunching()) {
            return false;
        }
        LoaderOwner* kept = LoaderOwner::create(_folder + "/kept-inside");
        isImageSDK::isSharedObjects::getInstance()->addObject(kept);
        kept->release();
        _left = LoaderOwner::create(_folder + "/left-inside");
        // Once the test says go, the screen holding the second loader is
        // left: the main loop blocks in the wait for it.
        cocos2d::Director::getInstance()->getScheduler()->schedule(
            [this](float) {
                if (_left == nullptr || !fs::exists(_folder + "/go") || !fs::exists(_folder + "/left-inside")) {
                    return;
                }
                std::ofstream(_folder + "/leaving") << "leaving\n";
                LoaderOwner* left = _left;
                _left = nullptr;
                left->release();
            },
            this, 0.1f, false, "leave");
        return true;
    }

private:
    std::string _folder;
    LoaderOwner* _left = nullptr;
};

int runProgram(const std::string& folder)
{
    setenv(AppConfig::kServiceUrlVariable, "http://127.0.0.1:1/", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    dicomDB::setServerPort("0");
    NSUI::sniffer::setNextInstanceAddress(0, "127.0.0.1");
    StuckLoaderApp application(folder);
    return application.run();
}

int imageRows(const std::string& database)
{
    NSUI::NSDBUtil db;
    NSUI::NSDBDataModel rows;
    if (!fs::exists(database) || !db.open(database.c_str())) {
        return -1;
    }
    const int count = db.select("select count(*) from image", rows) && rows.getRowCount() == 1
                          ? std::stoi(rows.getValue(0, 0))
                          : -1;
    db.close();
    return count;
}

// DICOM files in the store: every file below its folder except the
// database's own and what hidden folders hold.
int storedFiles(const std::string& store)
{
    int count = 0;
    for (auto it = fs::recursive_directory_iterator(store); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && !name.empty() && name[0] == '.') {
            it.disable_recursion_pending();
        } else if (it->is_regular_file() && name.rfind("dicomDB", 0) != 0) {
            ++count;
        }
    }
    return count;
}

bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace

TEST(AppDelegateQuitTest, SigtermEndsTheProgramWithinSecondsWithLoadersStuckInADecode)
{
    const std::string writable = cocos2d::FileUtils::getInstance()->getWritablePath();
    fs::remove_all(writable + "lh");
    const std::string folder = writable + "quit-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string log = folder + "/program.log";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program's log goes to a file the test reads.
        if (FILE* out = freopen(log.c_str(), "w", stderr)) {
            setvbuf(out, nullptr, _IONBF, 0); // _exit flushes nothing
            dup2(fileno(out), STDOUT_FILENO);
        }
        _exit(runProgram(folder));
    }
    struct Stopper
    {
        pid_t child;
        ~Stopper()
        {
            if (child > 0) {
                testing_support::stopChild(child);
            }
        }
    } stopper{child};

    const std::string database = writable + "lh/dicom/dicomDB";
    ASSERT_TRUE(waitFor([&database] { return imageRows(database) == kExampleImages; }))
        << "the example study was not stored; the program's log:\n" << testing_support::readWholeFile(log);
    ASSERT_TRUE(waitFor([&folder] { return fs::exists(folder + "/kept-inside"); }))
        << "the first loader never started its decode";
    std::ofstream(folder + "/go") << "go\n";
    ASSERT_TRUE(waitFor([&folder] { return fs::exists(folder + "/leaving"); }))
        << "the screen with the second loader was not left";

    ASSERT_EQ(kill(child, SIGTERM), 0);
    const int code = testing_support::waitForChild(child, kExitLimitMs);
    const std::string text = testing_support::readWholeFile(log);
    ASSERT_GE(code, 0) << "the program did not end within " << kExitLimitMs << " ms of SIGTERM; its log:\n" << text;
    stopper.child = -1;
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("leaving it behind"), std::string::npos) << text;
    EXPECT_EQ(imageRows(database), storedFiles(writable + "lh/dicom")) << "rows and stored files differ";
    EXPECT_EQ(imageRows(database), kExampleImages);
}
