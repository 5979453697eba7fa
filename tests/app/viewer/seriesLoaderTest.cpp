// test-labels: threads
// The series loader's worker on a real CT series: its reader reaches the
// registry and 2000 only through the main loop, a failure comes back as 2000
// with -1, and an owner that drops its hand-backs (a screen gone during the
// scan) leaves nothing registered and hears nothing.
#include "seriesLoader.h"

#include "isSharedObjects.h"

#include "HeadlessDirector.h"
#include "NSMainLoop.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "ScopedEnvironment.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for the screen: the hand-back key and the scope of 2000.
class Owner : public cocos2d::Ref
{
public:
    Owner()
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, this,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                results.push_back(data != nullptr ? data->getIntValue() : 0);
            },
            NSUI::NOTIFY_SERIES_LOADED);
    }
    ~Owner() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    std::vector<int> results; // intValue of each 2000 heard (0 without data)
};

class seriesLoaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/glenarch-x2-loader-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made != nullptr ? made : "";
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        made_ = std::system(("/usr/bin/python3 '" + tool + "' '" + folder + "/ct/' 6 32 >/dev/null").c_str()) == 0;
        std::filesystem::create_directories(folder + "/empty/");
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    seriesLoaderTest()
    {
        environment.set("GLENARCH_WRITABLE_PATH", (folder + "/writable/").c_str());
        NSUI::NSNotificationCenter::getInstance();
        loop.step(40); // past the centre's first-delivery delay
        owner = new Owner();
    }
    ~seriesLoaderTest() override
    {
        owner->release();
        isImageSDK::isSharedObjects::destroyInstance();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // The worker's body on a thread of the test's, joined.
    void runWorker(const std::string& series, const std::string& name)
    {
        seriesLoader::Job job;
        job.screen = owner;
        job.folder = folder + "/" + series;
        job.seriesPath = name;
        std::thread worker([job] { seriesLoader::run(job); });
        worker.join();
    }

    static std::string folder;
    static bool made_;
    testing_support::ScopedEnvironment environment;
    testing_support::HeadlessDirector loop;
    Owner* owner = nullptr;
};

std::string seriesLoaderTest::folder;
bool seriesLoaderTest::made_ = false;

TEST_F(seriesLoaderTest, TheReaderIsRegisteredOnTheMainLoopThen2000WithoutData)
{
    ASSERT_TRUE(made_) << "make_ct_series.py failed";
    runWorker("ct/", "ct/");
    auto* shared = isImageSDK::isSharedObjects::getInstance();
    EXPECT_EQ(shared->getObjectByName("ct/"), nullptr) << "registered from the worker, before the main loop ran";
    ASSERT_TRUE(loop.runUntil([this] { return !owner->results.empty(); }, 120, "2000 to arrive"));
    EXPECT_EQ(owner->results, std::vector<int>{0});
    EXPECT_NE(shared->getObjectByName("ct/"), nullptr);
}

TEST_F(seriesLoaderTest, AFolderWithoutDicomFilesComesBackAs2000WithMinusOne)
{
    runWorker("empty/", "empty/");
    ASSERT_TRUE(loop.runUntil([this] { return !owner->results.empty(); }, 120, "2000 to arrive"));
    EXPECT_EQ(owner->results, std::vector<int>{-1});
    EXPECT_EQ(isImageSDK::isSharedObjects::getInstance()->getObjectCount(), 0u);
}

TEST_F(seriesLoaderTest, DroppedHandBacksRegisterNothingAndPostNothing)
{
    ASSERT_TRUE(made_) << "make_ct_series.py failed";
    for (const char* series : {"ct/", "empty/"}) {
        runWorker(series, series);
        NSUI::NSMainLoop::dropHandBacks(owner);
        loop.step(30);
        EXPECT_TRUE(owner->results.empty()) << series;
        EXPECT_EQ(isImageSDK::isSharedObjects::getInstance()->getObjectCount(), 0u) << series;
    }
}

// The screen went while the worker was still scanning: its hand-back comes
// after the drop, and the raised flag keeps it from registering or posting.
TEST_F(seriesLoaderTest, ACancelledJobRegistersNothingAndPostsNothingEvenWhenHandedBackLater)
{
    ASSERT_TRUE(made_) << "make_ct_series.py failed";
    seriesLoader::Job job;
    job.screen = owner;
    job.folder = folder + "/ct/";
    job.seriesPath = "late/";
    NSUI::NSMainLoop::dropHandBacks(owner);
    // Raised at any moment of the run: the hand-back reads it on the main loop.
    std::thread worker([job] { seriesLoader::run(job); });
    job.cancelled->store(true);
    worker.join();
    loop.step(30);
    EXPECT_TRUE(owner->results.empty());
    EXPECT_EQ(isImageSDK::isSharedObjects::getInstance()->getObjectCount(), 0u);
}

} // namespace
