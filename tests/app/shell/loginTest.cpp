#include "login.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"

#include "HeadlessDirector.h"
#include "UserDefaultStoreTest.h"

#include "base/Ref.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using NSUI::NSNotificationCenter;
using NSUI::UILocalConfig;

namespace {

class Observer : public cocos2d::Ref
{
};

class loginTest : public testing_support::UserDefaultStoreTest
{
protected:
    void TearDown() override
    {
        NSNotificationCenter::destroyInstance();
        UserDefaultStoreTest::TearDown();
    }
};

TEST_F(loginTest, NothingStoredReadsSignedOutAndKeepsTheFirstTimestamp)
{
    std::string logined = "x";
    std::string loginId = "x";
    login::getSavedLogin(logined, loginId);
    EXPECT_EQ(logined, "0");
    EXPECT_EQ(loginId, "0");

    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t first = login::getLoginTimestamp();
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(first, before);
    EXPECT_LE(first, after);

    // A sign-in stored later in the run does not move the kept value.
    UILocalConfig::setStringForKey("app_login_timestamp", "1234567");
    EXPECT_EQ(login::getLoginTimestamp(), first);
}

TEST_F(loginTest, SavedSignInIsRead)
{
    UILocalConfig::setStringForKey("app_logined", "1");
    UILocalConfig::setStringForKey("app_login_id", "u-42");
    std::string logined;
    std::string loginId;
    login::getSavedLogin(logined, loginId);
    EXPECT_EQ(logined, "1");
    EXPECT_EQ(loginId, "u-42");
}

TEST_F(loginTest, LogoutWhileSignedOutStillAnnouncesIt)
{
    testing_support::HeadlessDirector director;
    std::vector<int> heard;
    std::vector<cocos2d::Ref*> senders;
    auto* observer = new Observer();
    NSNotificationCenter::getInstance()->addObserver(
        observer, nullptr,
        [&](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
            heard.push_back(data != nullptr ? data->getIntValue() : 0);
            senders.push_back(sender);
        },
        NSUI::NOTIFY_LOGIN_CHANGED);

    login::logout();
    EXPECT_TRUE(heard.empty()) << "delivered on the main loop, not during the call";
    EXPECT_EQ(UILocalConfig::getStringForKey("app_logined", "<absent>"), "0");
    EXPECT_TRUE(director.runUntil([&]() { return !heard.empty(); }, 120, "2034 after a stepped frame"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], -1);
    EXPECT_EQ(senders[0], nullptr);

    NSNotificationCenter::getInstance()->removeAllObservers(observer);
    observer->release();
}

} // namespace
