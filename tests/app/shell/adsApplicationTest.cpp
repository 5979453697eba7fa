// test-labels: threads
#include "adsApplication.h"

#include "updateService.h"

#include "NSHttpClient.h"
#include "UILocalConfig.h"

#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "UserDefaultStoreTest.h"

#include "base/base64.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using NSUI::UILocalConfig;
using testing_support::HttpTestReply;

namespace {

constexpr int kWaitMs = 15000;
const std::string kNoticeOn = R"({"ads_enable_newVersion":"1","adsNewVersionType":"1","adsNewVersionUrl":"x"})";

class RecordingApplication : public cocos2d::Application
{
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class adsApplicationTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        ASSERT_TRUE(server.start());
        NSUI::setServerBaseUrl(server.url(""));
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::Application::setOpenURLHook([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }

    void TearDown() override
    {
        if (ads != nullptr) {
            ads->releaseServices();
            ads->release();
        }
        cocos2d::Application::setOpenURLHook(nullptr);
        NSUI::NSHttpClient::destroyInstance();
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        server.stop();
        std::filesystem::remove_all(cocos2d::FileUtils::getInstance()->getWritablePath() + "lh");
        UserDefaultStoreTest::TearDown();
    }

    // The delegate's launch: the singleton with its first version check.
    ADS::adsApplication* launch(const std::string& config)
    {
        UILocalConfig::setStringForKey("app_config_ini", config);
        ads = ADS::adsApplication::getInstance();
        return ads;
    }

    static std::string setting(const char* key) { return UILocalConfig::getStringForKey(key, "<absent>"); }

    RecordingApplication application;
    testing_support::HeadlessDirector director;
    testing_support::HttpTestServer server;
    std::vector<std::string> savedSearchPaths;
    std::vector<std::string> opened;
    ADS::adsApplication* ads = nullptr;
};

TEST_F(adsApplicationTest, LaunchStartsTheVersionCheckAndReadsTheNoticeConfiguration)
{
    launch(kNoticeOn);
    EXPECT_EQ(ADS::adsApplication::getInstance(), ads);
    ASSERT_NE(ads->updateService, nullptr);
    EXPECT_TRUE(ads->updateService->isBusy());
    EXPECT_EQ(ads->getConfigText(), kNoticeOn);
    EXPECT_TRUE(server.waitForRequests(2, kWaitMs));

    UILocalConfig::setStringForKey("app_config_ini", "{}");
    ads->reloadConfig();
    EXPECT_EQ(ads->getConfigText(), "{}");

    ads->releaseServices();
    EXPECT_EQ(ads->updateService, nullptr);
    ads->release();
    ads = nullptr;
    director.step(); // the autoreleased reference of getInstance goes with the frame
    EXPECT_EQ(ADS::adsApplication::getInstanceIfExists(), nullptr);
}

struct VersionCase
{
    const char* latest; // null: the default "1.0"
    bool notice;
};

TEST_F(adsApplicationTest, NoticeOnlyForANewerVersion)
{
    launch(kNoticeOn);
    const std::vector<VersionCase> cases = {
        {"1.4.0", false}, {"1.4", false}, {"1.3.9", false}, {nullptr, false}, {"1.10", true},
        {"2", true},      {"1.4.1", true}, {"1.5.0.9", true},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.latest != nullptr ? c.latest : "1.0");
        opened.clear();
        UILocalConfig::setStringForKey("app_ver_check_count", "0");
        UILocalConfig::setStringForKey("app_latest_version", c.latest != nullptr ? c.latest : "1.0");
        ads->checkNewVersion();
        EXPECT_EQ(opened.size(), c.notice ? 1u : 0u);
        EXPECT_EQ(setting("app_ver_check_count"), c.notice ? "1" : "0");
    }
}

TEST_F(adsApplicationTest, MissingLatestVersionReadsAsOnePointZero)
{
    launch(kNoticeOn);
    ads->checkNewVersion();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(setting("app_ver_check_count"), "<absent>");
}

struct GateCase
{
    const char* name;
    std::string config;
    const char* countAfter;
};

TEST_F(adsApplicationTest, ConfigurationGates)
{
    launch("");
    const std::vector<GateCase> cases = {
        {"no configuration", "", "0"},
        {"not enabled", R"({"adsNewVersionType":"1","adsNewVersionUrl":"x"})", "0"},
        {"disabled", R"({"ads_enable_newVersion":"0","adsNewVersionType":"1","adsNewVersionUrl":"x"})", "0"},
        {"type 0", R"({"ads_enable_newVersion":"1","adsNewVersionType":"0","adsNewVersionUrl":"x"})", "1"},
        {"no type", R"({"ads_enable_newVersion":"1","adsNewVersionUrl":"x"})", "1"},
        {"no page", R"({"ads_enable_newVersion":"1","adsNewVersionType":"2"})", "1"},
    };
    UILocalConfig::setStringForKey("app_latest_version", "1.5");
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        UILocalConfig::setStringForKey("app_ver_check_count", "0");
        UILocalConfig::setStringForKey("app_config_ini", c.config);
        ads->reloadConfig();
        ads->checkNewVersion();
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(setting("app_ver_check_count"), c.countAfter);
    }
}

TEST_F(adsApplicationTest, PageOpensOncePerLatestVersion)
{
    HttpTestReply reply;
    reply.body = cocos2d::safeBase64EncodeString(R"({"app_latest_version":"1.5"})");
    server.setReply("/ud/cv2.php", reply);
    launch(kNoticeOn);
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.5"; }, kWaitMs,
                                   "the service's latest version"));

    ads->checkNewVersion();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], server.url("/ads/newversionPC.html"));
    ads->checkNewVersion();
    EXPECT_EQ(opened.size(), 1u);

    // The delegate's return to the foreground: a new check that reports 1.6.
    reply.body = cocos2d::safeBase64EncodeString(R"({"app_latest_version":"1.6"})");
    server.setReply("/ud/cv2.php", reply);
    ASSERT_TRUE(director.waitUntil([this]() { return !ads->updateService->isBusy(); }, kWaitMs,
                                   "the first check to end"));
    ads->updateService->release();
    ads->updateService = updateService::create();
    ads->updateService->retain();
    ASSERT_TRUE(director.waitUntil([]() { return setting("app_latest_version") == "1.6"; }, kWaitMs,
                                   "the new latest version"));
    ads->checkNewVersion();
    ASSERT_EQ(opened.size(), 2u);
    ads->checkNewVersion();
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace
